#pragma once

// What a page asks of the window that holds it. Pages live in their own targets below the
// shell, so they reach it only through this; the editor implements it and hands it to the
// pages it builds. Each page's work adds the calls it needs.

namespace Korvel
{
class EditorPageHost
{
public:
    virtual ~EditorPageHost() = default;
};
} // namespace Korvel
