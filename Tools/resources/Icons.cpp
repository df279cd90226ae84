/*
 * Builds complete SVG documents from a table of short drawing fragments keyed by file name.
 * iconNames hands out the table's keys, and iconSvg turns one key into a document by wrapping its
 * fragment in a shared header and a group that sets the stroke, so a fragment holds shapes and no
 * document of its own. Both read the same table, which is built once on first use and not changed
 * afterwards. A name taken from iconNames is therefore found by iconSvg, while an unknown name
 * gives an empty string rather than an error.
 */
#include "Drawings.h"

#include <map>

namespace KorvelArt
{
namespace
{
// Line drawings on a 24 x 24 grid. Strokes use the group's black; filled parts say so.
// The window recolours black to its theme colours; the two sidebar pictures of the sharing
// pages are light grey (0xffdbdbdb), which their hover copies replace.
constexpr const char* fill = R"( fill="#000000" stroke="none")";

const std::map<std::string, std::string>& icons()
{
    // The table is constructed on the first call, and the language guarantees a single
    // construction even if several threads arrive together. Two rows with the same key would still
    // compile: the first is kept and the later one silently dropped. Rows that append the shared
    // fill text start with a std::string, because two character pointers cannot be added; that
    // text begins with a space, which separates it from the d attribute before it, and the closing
    // of the tag is added last.
    static const std::
        map<std::string, std::string>
            table {
                { "IconAccount.svg",
                  R"(<circle cx="12" cy="12" r="10"/><circle cx="12" cy="10" r="3.5"/><path d="M5.6 19.2c1.4-2.9 3.7-4.2 6.4-4.2s5 1.3 6.4 4.2"/>)" },
                { "IconAddFile.svg",
                  R"(<path d="M14 3H6.5A1.5 1.5 0 0 0 5 4.5v15A1.5 1.5 0 0 0 6.5 21h11a1.5 1.5 0 0 0 1.5-1.5V8z"/><path d="M14 3v5h5"/><path d="M12 11v7M8.5 14.5h7"/>)" },
                { "IconAddFolder.svg",
                  R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z"/><path d="M12 10.5v7M8.5 14h7"/>)" },
                { "IconArrowLeft.svg", R"(<path d="M15 5l-7 7 7 7"/>)" },
                { "IconArrowRight.svg", R"(<path d="M9 5l7 7-7 7"/>)" },
                { "IconArtist.svg",
                  R"(<circle cx="12" cy="8" r="4"/><path d="M4 21c.8-4.4 4-6.5 8-6.5s7.2 2.1 8 6.5"/>)" },
                { "IconBrowserFilter.svg", R"(<path d="M3 5h18l-7 8v6l-4 2v-8z"/>)" },
                { "IconClose.svg", R"(<path d="M6 6l12 12M18 6L6 18"/>)" },
                { "IconDropDown.svg", R"(<path d="M6 9l6 6 6-6"/>)" },
                { "IconFavouriteOff.svg",
                  R"(<path d="M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1-5.4-2.9-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z"/>)" },
                { "IconFavouriteOn.svg",
                  std::string (R"(<path d="M12 3l2.7 5.6 6.1.9-4.4 4.3 1 6.1-5.4-2.9-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z")")
                      + fill + "/>" },
                { "IconStar.svg",
                  std::string (
                      R"(<path d="M12 2.5l2.9 5.9 6.5.9-4.7 4.6 1.1 6.5-5.8-3.1-5.8 3.1 1.1-6.5-4.7-4.6 6.5-.9z")")
                      + fill + "/>" },
                { "IconFolder.svg",
                  R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z"/>)" },
                { "IconFolderOpen.svg",
                  R"(<path d="M3 18.5V6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h7A1.5 1.5 0 0 1 19.5 9v1.5"/><path d="M3 18.5l2.6-7A1.5 1.5 0 0 1 7 10.5h14l-3 8.5a1.5 1.5 0 0 1-1.4 1H4.5A1.5 1.5 0 0 1 3 18.5z"/>)" },
                { "IconFolderStack.svg",
                  R"(<path d="M6 8.5A1.5 1.5 0 0 1 7.5 7h3.5l1.6 2H20a1.5 1.5 0 0 1 1.5 1.5v8A1.5 1.5 0 0 1 20 20H7.5A1.5 1.5 0 0 1 6 18.5z"/><path d="M3 15.5V5.5A1.5 1.5 0 0 1 4.5 4H8l1.6 2H17"/>)" },
                { "IconInputLevelListener.svg",
                  R"(<path d="M6 14a6 6 0 1 1 12 0v3a3 3 0 0 1-3 3h-1v-6h4"/><path d="M6 14v3a3 3 0 0 0 3 3h1v-6H6"/><path d="M2 10v4M22 10v4"/>)" },
                { "IconLocalLibrary.svg",
                  R"(<g stroke="#dbdbdb"><path d="M3 11l9-7 9 7"/><path d="M5.5 9.5V20h13V9.5"/><path d="M10 20v-6h4v6"/></g>)" },
                { "Artist Pack Icon.svg",
                  std::string (
                      R"(<circle cx="12" cy="8.2" r="4.2" fill="#dbdbdb" stroke="none"/><path d="M3.5 21.5c.9-4.8 4.3-7.2 8.5-7.2s7.6 2.4 8.5 7.2z" fill="#dbdbdb" stroke="none"/>)") },
                { "IconLock2Closed.svg",
                  R"(<rect x="5" y="10.5" width="14" height="10" rx="2"/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3"/><path d="M12 14.5v2"/>)" },
                { "IconLock2Open.svg",
                  R"(<rect x="5" y="10.5" width="14" height="10" rx="2"/><path d="M8 10.5V7.5a4 4 0 0 1 7.6-1.7"/><path d="M12 14.5v2"/>)" },
                { "IconNeuralTracer.svg",
                  R"(<circle cx="5" cy="7" r="2"/><circle cx="5" cy="17" r="2"/><circle cx="12" cy="5" r="2"/><circle cx="12" cy="12" r="2"/><circle cx="12" cy="19" r="2"/><circle cx="19" cy="12" r="2"/><path d="M7 7.5l3 3.5M7 16.5l3-3.5M7 7l3-1.5M7 17l3 1.5M14 5.8l3.4 5M14 12h3M14 18.2l3.4-5"/>)" },
                { "IconPower.svg", R"(<path d="M12 3v8"/><path d="M6.3 7a8 8 0 1 0 11.4 0"/>)" },
                { "IconPowerButton.svg",
                  R"(<circle cx="12" cy="12" r="10"/><path d="M12 6.5v5.5"/><path d="M8.5 8.6a5 5 0 1 0 7 0"/>)" },
                { "IconReset.svg", R"(<circle cx="12" cy="12" r="10"/><path d="M8.5 8.5l7 7M15.5 8.5l-7 7"/>)" },
                { "IconResetArrow.svg", R"(<path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3"/><path d="M4 3.5v4.5h4.5"/>)" },
                { "IconResize.svg", R"(<path d="M20 10L10 20M20 15l-5 5M20 4.5L4.5 20"/>)" },
                { "IconSearch.svg", R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21"/>)" },
                { "IconSpeaker.svg",
                  R"(<rect x="4" y="2.5" width="16" height="19" rx="2"/><circle cx="12" cy="14" r="4.5"/><circle cx="12" cy="14" r="1.2"/><circle cx="12" cy="6.5" r="1.5"/>)" },
                { "IconSwapnel.svg", R"(<path d="M4 8h13l-3.5-3.5"/><path d="M20 16H7l3.5 3.5"/>)" },
                { "IconTraceModeDefault.svg", R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>)" },
                { "IconTraceModeAdvanced.svg",
                  R"(<path d="M4 6h10M18 6h2M4 12h4M12 12h8M4 18h12M20 18h0"/><circle cx="16" cy="6" r="2"/><circle cx="10" cy="12" r="2"/><circle cx="18" cy="18" r="2"/>)" },
                { "IconTraceTypeAmp.svg",
                  R"(<rect x="2.5" y="6" width="19" height="12" rx="1.5"/><path d="M2.5 10h19"/><circle cx="6" cy="14" r="1.2"/><circle cx="10" cy="14" r="1.2"/><circle cx="14" cy="14" r="1.2"/><circle cx="18" cy="14" r="1.2"/>)" },
                { "IconTraceTypeAmpCab.svg",
                  R"(<rect x="3" y="2.5" width="18" height="7" rx="1.2"/><circle cx="7" cy="6" r="1"/><circle cx="11" cy="6" r="1"/><circle cx="15" cy="6" r="1"/><rect x="3" y="11" width="18" height="10.5" rx="1.2"/><circle cx="12" cy="16.2" r="3.3"/>)" },
                { "IconTraceTypeStomp.svg",
                  R"(<rect x="6" y="2.5" width="12" height="19" rx="2"/><circle cx="9.5" cy="7" r="1.5"/><circle cx="14.5" cy="7" r="1.5"/><circle cx="12" cy="17" r="2.3"/><path d="M9 12h6"/>)" },
                { "IconTraceTypeStompAmp.svg",
                  R"(<rect x="1.5" y="9" width="7" height="12" rx="1.2"/><circle cx="5" cy="12.5" r="1"/><circle cx="5" cy="18" r="1.5"/><rect x="11" y="7" width="11.5" height="8" rx="1.2"/><path d="M11 10h11.5"/><circle cx="14" cy="12.7" r=".9"/><circle cx="17" cy="12.7" r=".9"/><circle cx="20" cy="12.7" r=".9"/><path d="M8.5 18c2 0 3.5-.5 4-3"/>)" },
                { "IconTraceTypeStompAmpCab.svg", R"(<rect x="1.5" y="11" width="6.5" height="10.5" rx="1.2"/><circle cx="4.75" cy="14" r=".9"/><circle cx="4.75" cy="18.5" r="1.4"/><rect x="10.5" y="2.5" width="12" height="6" rx="1.2"/><circle cx="13.5" cy="5.5" r=".8"/><circle cx="16.5" cy="5.5" r=".8"/><circle cx="19.5" cy="5.5" r=".8"/><rect x="10.5" y="10" width="12" height="11.5" rx="1.2"/><circle cx="16.5" cy="15.7" r="3"/><path d="M8 17.5c1.5 0 2-1 2.5-2"/>)" },
                { "IconTunerMuteOff.svg",
                  R"(<path d="M4 9.5h3.5L12 5v14l-4.5-4.5H4z"/><path d="M15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11"/>)" },
                { "IconTunerMuteOn.svg",
                  R"(<path d="M4 9.5h3.5L12 5v14l-4.5-4.5H4z"/><path d="M16 9.5l5 5M21 9.5l-5 5"/>)" },
                { "IconUpdate.svg",
                  R"(<path d="M20 12a8 8 0 0 1-14.3 4.9"/><path d="M4 12a8 8 0 0 1 14.3-4.9"/><path d="M18.5 3v4.5H14M5.5 21v-4.5H10"/>)" },
                { "IconWarning.svg",
                  R"(<path d="M12 3.5L21.5 20h-19z"/><path d="M12 10v4.5"/><circle cx="12" cy="17.3" r=".9" fill="#000000" stroke="none"/>)" },
                { "IconGear.svg",
                  R"(<circle cx="12" cy="12" r="3.2"/><path d="M12 2.5v2.6M12 18.9v2.6M2.5 12h2.6M18.9 12h2.6M5.3 5.3l1.8 1.8M16.9 16.9l1.8 1.8M5.3 18.7l1.8-1.8M16.9 7.1l1.8-1.8"/><circle cx="12" cy="12" r="7"/>)" },
                { "IconNull.svg", R"(<circle cx="12" cy="12" r="7"/><path d="M5 19L19 5"/>)" },
                { "IconInfo.svg",
                  R"(<circle cx="12" cy="12" r="10"/><path d="M12 11v6"/><circle cx="12" cy="7.5" r="1" fill="#000000" stroke="none"/>)" },
                { "IconDice.svg",
                  R"(<rect x="3.5" y="3.5" width="17" height="17" rx="3"/><circle cx="8" cy="8" r="1.3" fill="#000000" stroke="none"/><circle cx="16" cy="8" r="1.3" fill="#000000" stroke="none"/><circle cx="12" cy="12" r="1.3" fill="#000000" stroke="none"/><circle cx="8" cy="16" r="1.3" fill="#000000" stroke="none"/><circle cx="16" cy="16" r="1.3" fill="#000000" stroke="none"/>)" },
                { "IconSave.svg",
                  R"(<path d="M4 5.5A1.5 1.5 0 0 1 5.5 4H16l4 4v10.5a1.5 1.5 0 0 1-1.5 1.5h-13A1.5 1.5 0 0 1 4 18.5z"/><path d="M8 4v5h7V4"/><rect x="7.5" y="13" width="9" height="7"/>)" },
                { "IconFile.svg",
                  R"(<path d="M14 3H6.5A1.5 1.5 0 0 0 5 4.5v15A1.5 1.5 0 0 0 6.5 21h11a1.5 1.5 0 0 0 1.5-1.5V8z"/><path d="M14 3v5h5"/>)" },
                { "IconHeart.svg",
                  R"(<path d="M12 20.5S3 15 3 8.8A4.8 4.8 0 0 1 12 6.4a4.8 4.8 0 0 1 9 2.4C21 15 12 20.5 12 20.5z"/>)" },
                { "IconHeartFilled.svg",
                  std::string (
                      R"(<path d="M12 20.5S3 15 3 8.8A4.8 4.8 0 0 1 12 6.4a4.8 4.8 0 0 1 9 2.4C21 15 12 20.5 12 20.5z")")
                      + fill + "/>" },
                { "checked.svg", R"(<path d="M4 12.5l5 5L20 6.5"/>)" },
                { "down-arrow.svg", R"(<path d="M12 3.5v13M6.5 11l5.5 5.5 5.5-5.5M5 20.5h14"/>)" },
                { "trash-can.svg",
                  R"(<path d="M4 6.5h16M9.5 6.5V4h5v2.5M6 6.5l1 14h10l1-14M10 10.5v6.5M14 10.5v6.5"/>)" },
            };
    // The reference stays valid until the program ends, and separate calls refer to one and the
    // same map. iconSvg relies on this when it compares an iterator from one call with end() from
    // another.
    return table;
}
} // namespace

// Wraps the fragment stored under the name in a full document and returns it as a new string. For
// IconClose.svg that is the XML line, the opening svg and g tags, the one path with its two
// crossing strokes, and the closing tags with a line feed. The match is exact: IconClose without
// its extension, or iconclose.svg, finds nothing.
std::string iconSvg (const std::string& name)
{
    // The table is const, so operator[], which would insert a row for a missing name, is not
    // available; find leaves a miss to the test below.
    const auto found = icons().find (name);
    // A caller can tell a miss from a drawing by the length, because a found name yields at least
    // the wrapper's text.
    if (found == icons().end())
        return {};
    // The compiler joins the adjacent literals into one, so the first + already has a std::string
    // on its right. Shapes inherit the group's attributes unless they set their own: fill none
    // keeps closed shapes as outlines, where SVG's default would fill them black, and the inner
    // group of IconLocalLibrary overrides the stroke colour. The XML declaration has to stay at
    // the very start of the string, since XML allows nothing before it.
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           "\n"
           R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
           R"(<g fill="none" stroke="#000000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">)"
           + found->second + "</g></svg>\n";
}

// Lists the table's keys, which main turns into archive entries and later passes back to iconSvg.
// They come in the map's byte order and not in the order of the rows: Artist Pack Icon.svg is
// first, then the names starting with Icon, then checked.svg, down-arrow.svg and trash-can.svg,
// because capitals sort before small letters. Main appends its entries in this order, so renaming
// a key can also move its entry.
std::vector<std::string> iconNames()
{
    // The names are copied, so the caller can keep or change the list without affecting the table.
    std::vector<std::string> names;
    // Where one name continues another, the dot decides: IconTraceTypeAmp.svg comes before
    // IconTraceTypeAmpCab.svg, since a dot sorts before a capital C.
    for (const auto& [name, body] : icons())
        names.push_back (name);
    return names;
}

} // namespace KorvelArt
