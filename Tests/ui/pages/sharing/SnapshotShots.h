#pragma once

// The themes and scales the sharing folder's snapshots are taken at.

namespace SharingShots
{
struct Shot
{
    const char* theme;
    float scale;
};
inline constexpr Shot bothThemes[] = { { "Dark", 1.0f }, { "Light", 1.0f } };
inline constexpr Shot allShots[] = { { "Dark", 1.0f }, { "Light", 1.0f }, { "Dark", 0.75f }, { "Dark", 1.25f } };
} // namespace SharingShots
