#pragma once

#include <cstdint>

// The looks' colours as ARGB words, in one table that the looks and the resource tool both
// read, so the widgets and the art drawn for them agree.
namespace Korvel::ColourTable
{
struct Pair
{
    uint32_t dark, light;
};

// The main look's seven roles.
inline constexpr Pair text { 0xffffffff, 0xff000000 };
inline constexpr Pair outline { 0xff2f2f2f, 0xffdddcdc };
inline constexpr Pair highlight { 0xff6f657b, 0xffaf9dc4 };
inline constexpr Pair transparent { 0x00000000, 0x00ffffff };
inline constexpr Pair secondary { 0xff959595, 0xff6b6b6b };
inline constexpr Pair accent { 0xff43fe65, 0xff8216b1 };
inline constexpr Pair background { 0xff161616, 0xffb6b6b6 };

// Colours of no theme.
inline constexpr uint32_t black = 0xff000000;
inline constexpr uint32_t softAccent = 0xffc78bd5;
inline constexpr uint32_t schemeWidgetBackground = 0xff1f1f1f;
inline constexpr uint32_t alertOutline = 0xff202020;
inline constexpr uint32_t textEditorHighlight = 0xff4c4c4c;

// The panel look's base colours.
inline constexpr uint32_t panelBackground = 0xff272727;
inline constexpr uint32_t panelText = 0xffffffff;
inline constexpr uint32_t panelSecondary = 0xff959595;
inline constexpr uint32_t panelAccent = 0xffffffff;

constexpr uint32_t pick (const Pair& pair, bool dark) noexcept { return dark ? pair.dark : pair.light; }
} // namespace Korvel::ColourTable
