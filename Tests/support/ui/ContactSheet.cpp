#include "support/ui/ContactSheet.h"

#include <map>

#include "support/ui/Snapshot.h"

namespace Korvel::Testing
{
namespace
{

struct Row
{
    juce::String label;
    std::map<juce::String, juce::File> themes; // "Dark" sorts before "Light"
};

constexpr int margin = 12, labelHeight = 20, gap = 8;

} // namespace

juce::Image makeContactSheet (const juce::File& testsFolder)
{
    std::map<juce::String, Row> rows;
    for (const auto& entry : juce::RangedDirectoryIterator (testsFolder, true, "*-1.0.png", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (file.getParentDirectory().getFileName() != "references")
            continue;
        const auto stem = file.getFileName().dropLastCharacters (juce::String ("-1.0.png").length());
        const auto theme = stem.fromLastOccurrenceOf ("-", false, false);
        const auto name = stem.upToLastOccurrenceOf ("-", false, false);
        if (name.isEmpty() || theme.isEmpty())
            continue;
        const auto folder = file.getParentDirectory().getParentDirectory().getRelativePathFrom (testsFolder);
        auto& row = rows[folder + "/" + name];
        row.label = folder + "/" + name;
        row.themes[theme] = file;
    }
    if (rows.empty())
        return {};

    struct Placed
    {
        juce::String label;
        std::vector<std::pair<juce::String, juce::Image>> pictures;
        int height = 0;
    };
    std::vector<Placed> placed;
    int width = 0, height = margin;
    for (auto& [key, row] : rows)
    {
        Placed p { row.label, {}, 0 };
        int rowWidth = margin;
        for (auto& [theme, file] : row.themes)
        {
            auto picture = readPng (file);
            if (picture.isNull())
                continue;
            rowWidth += picture.getWidth() + gap;
            p.height = juce::jmax (p.height, picture.getHeight());
            p.pictures.emplace_back (theme, picture);
        }
        width = juce::jmax (width, rowWidth + margin);
        height += labelHeight + p.height + margin;
        placed.push_back (std::move (p));
    }

    juce::Image sheet (juce::Image::ARGB, juce::jmax (width, 400), height, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff3a3a3a));
    g.setFont (juce::Font (14.0f));
    int y = margin;
    for (const auto& p : placed)
    {
        int x = margin;
        g.setColour (juce::Colours::white);
        g.drawText (p.label, margin, y, sheet.getWidth() - 2 * margin, labelHeight, juce::Justification::centredLeft);
        for (const auto& [theme, picture] : p.pictures)
        {
            g.setColour (juce::Colour (0xffb0b0b0));
            g.drawText (theme, x, y, picture.getWidth(), labelHeight, juce::Justification::centredRight);
            g.drawImageAt (picture, x, y + labelHeight);
            x += picture.getWidth() + gap;
        }
        y += labelHeight + p.height + margin;
    }
    return sheet;
}

} // namespace Korvel::Testing
