/*
 * Calls that paint end as entries appended, in call order, to one list that a test reads once
 * drawing is done. Rectangles and lines are turned into paths and go through fillPath, while
 * images and glyphs build their own entry. Transform, clip, fill, opacity and font sit on a stack
 * whose last element is current, and they are applied at the moment of the call, so later changes
 * leave earlier entries alone. The clip only answers queries: a fill outside it is still recorded
 * whole.
 */
#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// A graphics context that draws nothing and records what it is asked to fill, in device
// coordinates with the colour it would use: looks are checked by their geometry, not by pixels.
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    struct Fill
    {
        juce::Path path;     // filled area (strokes arrive as their outline)
        juce::Colour colour; // with the context's opacity applied
        bool glyph = false;
        juce::Font font; // glyphs only
        bool image = false;
    };

    // Pushes the base state, with the area as its clip, so the stack has an element before the
    // first call.
    explicit RecordingContext (juce::Rectangle<int> area) { states.push_back ({ {}, area, {}, 1.0f, {} }); }

    std::vector<Fill> fills;

    // The pointers lead into fills, so drawing again may reallocate the vector and leave them
    // dangling.
    std::vector<const Fill*> glyphs() const
    {
        std::vector<const Fill*> out;
        for (const auto& f : fills)
            if (f.glyph)
                out.push_back (&f);
        return out;
    }
    std::vector<const Fill*> shapes() const
    {
        std::vector<const Fill*> out;
        for (const auto& f : fills)
            if (! f.glyph && ! f.image)
                out.push_back (&f);
        return out;
    }
    // The union of every glyph's outline.
    juce::Rectangle<float> textBounds() const
    {
        juce::Rectangle<float> r;
        // An empty r is replaced rather than joined, so the origin is not drawn into the union.
        // Without glyphs the result stays empty.
        for (const auto* g : glyphs())
            r = r.isEmpty() ? g->path.getBounds() : r.getUnion (g->path.getBounds());
        return r;
    }

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { addTransform (juce::AffineTransform::translation (o)); }
    void addTransform (const juce::AffineTransform& t) override
    {
        // The new transform acts on points before the older ones. With a scale of 2 in place, a
        // translation by 10 takes x = 1 to 11 and then to 22.
        state().transform = t.followedBy (state().transform);
    }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>& r) override
    {
        state().clip = state().clip.getIntersection (deviceBounds (r.toFloat()));
        return ! state().clip.isEmpty();
    }
    bool clipToRectangleList (const juce::RectangleList<int>& list) override
    {
        // The list shrinks to its bounding box, so gaps between its rectangles count as inside the
        // clip.
        return clipToRectangle (list.getBounds());
    }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        auto copy = p;
        copy.applyTransform (t.followedBy (state().transform));
        state().clip = state().clip.getIntersection (copy.getBounds().getSmallestIntegerContainer());
    }
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override
    {
        return state().clip.intersects (deviceBounds (r.toFloat()));
    }
    juce::Rectangle<int> getClipBounds() const override
    {
        const auto& s = states.back();
        // The clip is kept in device coordinates and mapped back here: 40 by 40 under a scale of 2
        // reads as 20 by 20.
        return s.clip.toFloat().transformedBy (s.transform.inverted()).getSmallestIntegerContainer();
    }
    bool isClipEmpty() const override { return states.back().clip.isEmpty(); }
    void saveState() override { states.push_back (states.back()); }
    void restoreState() override
    {
        // The base state is never popped, since every state access takes the last element.
        if (states.size() > 1)
            states.pop_back();
    }
    // The layer's opacity is not kept, so fills inside it are recorded without it. The saved state
    // is what endTransparencyLayer pops.
    void beginTransparencyLayer (float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }
    void setFill (const juce::FillType& f) override { state().fill = f; }
    void setOpacity (float o) override { state().opacity = o; }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& r, bool) override { fillRect (r.toFloat()); }
    void fillRect (const juce::Rectangle<float>& r) override
    {
        juce::Path p;
        p.addRectangle (r);
        fillPath (p, {});
    }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            fillRect (r);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        Fill f;
        f.path = p;
        f.path.applyTransform (t.followedBy (state().transform));
        f.colour = colour();
        fills.push_back (std::move (f));
    }
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
    {
        Fill f;
        f.path.addRectangle (image.getBounds().toFloat());
        f.path.applyTransform (t.followedBy (state().transform));
        f.colour = colour();
        f.image = true;
        fills.push_back (std::move (f));
    }
    void drawLine (const juce::Line<float>& line) override
    {
        juce::Path p;
        p.addLineSegment (line, 1.0f);
        fillPath (p, {});
    }
    void setFont (const juce::Font& f) override { state().font = f; }
    const juce::Font& getFont() override { return state().font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        Fill f;
        f.glyph = true;
        f.font = state().font;
        if (auto face = f.font.getTypefacePtr())
            face->getOutlineForGlyph (glyphNumber, f.path);
        // The typeface gives its outline for a font height of 1. A height of 20 with a horizontal
        // scale of 0.5 multiplies x by 10 and y by 20, before the glyph's own transform and the
        // state's.
        const float h = f.font.getHeight();
        f.path.applyTransform (juce::AffineTransform::scale (h * f.font.getHorizontalScale(), h)
                                   .followedBy (t)
                                   .followedBy (state().transform));
        f.colour = colour();
        fills.push_back (std::move (f));
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Rectangle<int> clip;
        juce::FillType fill;
        float opacity = 1.0f;
        juce::Font font;
    };
    std::vector<State> states;

    State& state() { return states.back(); }
    juce::Rectangle<int> deviceBounds (juce::Rectangle<float> r) const
    {
        return r.transformedBy (states.back().transform).getSmallestIntegerContainer();
    }
    juce::Colour colour() const
    {
        const auto& s = states.back();
        // A fill with alpha 0.5 under opacity 0.5 is recorded with alpha 0.25. Only the fill's
        // plain colour is read, not a gradient's stops.
        return s.fill.colour.withMultipliedAlpha (s.opacity);
    }
};
