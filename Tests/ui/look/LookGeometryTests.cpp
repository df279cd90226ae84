// The worked geometry of the looks' drawing, one table of cases through a recording context:
// each case paints one widget the way JUCE would and checks where its pieces land.

#include <functional>

#include <gtest/gtest.h>

#include "RecordingContext.h"
#include "support/ui/HeadlessGui.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/look/PanelComponentsLookAndFeel.h"

using Korvel::EmbeddedFonts;
using Korvel::KorvelLookAndFeel;
using Korvel::PanelComponentsLookAndFeel;

namespace
{
using Rect = juce::Rectangle<float>;

void expectRect (Rect actual, Rect expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << what << " x";
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << what << " y";
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << what << " width";
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << what << " height";
}

// Text drawn fitted into `box`: within it, centred on it when `centred`, at that height.
void expectText (const RecordingContext& c, Rect box, float height, const juce::Typeface::Ptr& face, bool centred,
                 const std::string& what, bool vertical = true)
{
    const auto glyphs = c.glyphs();
    ASSERT_FALSE (glyphs.empty()) << what;
    const auto text = c.textBounds();
    EXPECT_GE (text.getX(), box.getX() - 0.5f) << what;
    EXPECT_LE (text.getRight(), box.getRight() + 0.5f) << what;
    if (vertical)
    {
        EXPECT_GE (text.getY(), box.getY() - 0.5f) << what;
        EXPECT_LE (text.getBottom(), box.getBottom() + 0.5f) << what;
    }
    if (centred)
    {
        EXPECT_NEAR (text.getCentreX(), box.getCentreX(), 1.0f) << what;
    }
    for (const auto* g : glyphs)
    {
        EXPECT_NEAR (g->font.getHeight(), height, 1e-3f) << what;
        if (face != nullptr)
        {
            EXPECT_EQ (g->font.getTypefacePtr(), face) << what;
        }
    }
}

template <class Paint>
RecordingContext record (juce::Rectangle<int> area, Paint&& paint)
{
    RecordingContext context (area.expanded (200));
    juce::Graphics g (context);
    paint (g);
    return context;
}

void paintTextButton (juce::Graphics& g, juce::LookAndFeel& look, juce::TextButton& b, bool over, bool down)
{
    b.setLookAndFeel (&look);
    look.drawButtonBackground (g, b, b.findColour (juce::TextButton::buttonColourId), over, down);
    look.drawButtonText (g, b, over, down);
    b.setLookAndFeel (nullptr);
}

struct Case
{
    const char* what;
    std::function<void()> run;
};

class LookGeometry : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    // As in the plug-in: components without a look of their own take the main look's colours.
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&main); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    KorvelLookAndFeel& main = KorvelLookAndFeel::getInstance();
    PanelComponentsLookAndFeel& panel = PanelComponentsLookAndFeel::getInstance();
};
} // namespace

TEST_F (LookGeometry, WorkedCases)
{
    const auto bold = EmbeddedFonts::getInterBold();
    const auto regular = EmbeddedFonts::getInterRegular();

    const Case cases[] = {
        { "main text button 100 x 30",
          [&]
          {
              juce::TextButton b ("Load");
              b.setSize (100, 30);
              auto c =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { paintTextButton (g, main, b, false, false); });
              const auto shapes = c.shapes();
              ASSERT_GE (shapes.size(), 2u);
              expectRect (shapes[0]->path.getBounds(), { 0.5f, 0.5f, 99.0f, 29.0f }, 1e-3f, "body");
              EXPECT_FALSE (shapes[0]->path.contains (2.0f, 2.0f)); // a capsule: radius 15
              EXPECT_TRUE (shapes[0]->path.contains (15.0f, 1.0f));
              EXPECT_EQ (shapes[0]->colour, juce::Colours::white);
              expectText (c, { 7.0f, 4.0f, 86.0f, 22.0f }, 14.0f, bold, true, "label");
              EXPECT_EQ (c.glyphs()[0]->colour, juce::Colours::black);
          } },
        { "main text button 100 x 50: font 20",
          [&]
          {
              juce::TextButton b ("Load");
              b.setSize (100, 50);
              auto c =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { paintTextButton (g, main, b, false, false); });
              ASSERT_FALSE (c.glyphs().empty());
              EXPECT_FLOAT_EQ (c.glyphs()[0]->font.getHeight(), 20.0f);
          } },
        { "main text button hovered: outline only, text in the button colour",
          [&]
          {
              juce::TextButton b ("Load");
              b.setSize (100, 30);
              b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff123456));
              auto c =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { paintTextButton (g, main, b, true, false); });
              EXPECT_TRUE (c.shapes()[0]->colour.isTransparent());
              EXPECT_EQ (c.glyphs()[0]->colour, juce::Colour (0xff123456));
          } },
        { "main text button joined on the left, and only on the top",
          [&]
          {
              juce::TextButton b ("x");
              b.setSize (100, 30);
              b.setConnectedEdges (juce::Button::ConnectedOnLeft);
              auto c =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { paintTextButton (g, main, b, false, false); });
              EXPECT_TRUE (c.shapes()[0]->path.contains (1.0f, 1.0f));   // square left corner
              EXPECT_FALSE (c.shapes()[0]->path.contains (99.0f, 1.0f)); // round right corner
              b.setConnectedEdges (juce::Button::ConnectedOnTop);
              auto t =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { paintTextButton (g, main, b, false, false); });
              EXPECT_FALSE (t.shapes()[0]->path.contains (1.0f, 1.0f));
          } },
        { "text button of width 0 draws no text",
          [&]
          {
              juce::TextButton b ("Load");
              b.setSize (0, 30);
              auto c =
                  record ({ 0, 0, 1, 30 }, [&] (juce::Graphics& g) { paintTextButton (g, main, b, false, false); });
              EXPECT_TRUE (c.glyphs().empty());
          } },
        { "bold look 90 x 36",
          [&]
          {
              juce::TextButton b ("Next");
              b.setSize (90, 36);
              auto& look = Korvel::KorvelBoldTextButtonLookAndFeel::getInstance();
              auto c =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { paintTextButton (g, look, b, false, false); });
              EXPECT_FALSE (c.shapes()[0]->path.contains (2.0f, 2.0f));
              expectText (c, { 9.0f, 4.0f, 72.0f, 28.0f }, 14.4f, bold, true, "bold label");
              b.setEnabled (false);
              auto d =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { paintTextButton (g, look, b, false, false); });
              EXPECT_EQ (d.shapes()[0]->colour, juce::Colours::white);
              EXPECT_NEAR (d.glyphs()[0]->colour.getAlpha(), 128, 1);
          } },
        { "alt look 20 x 20: height 14, indent 5",
          [&]
          {
              juce::TextButton b ("<");
              b.setSize (20, 20);
              auto& look = Korvel::KorvelAltTextButtonLookAndFeel::getInstance();
              auto c =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { paintTextButton (g, look, b, false, false); });
              // 14 px of text in a 12 px high box: only its width is bound.
              expectText (c, { 5.0f, 4.0f, 10.0f, 12.0f }, 14.0f, regular, true, "alt label", false);
              EXPECT_TRUE (c.shapes()[0]->path.contains (1.5f, 1.5f) == false); // corner 4
              EXPECT_TRUE (c.shapes()[0]->path.contains (3.0f, 3.0f));
          } },
        { "alt large look 130 x 17: one line at 12.75",
          [&]
          {
              juce::TextButton b ("Trace name");
              b.setSize (130, 17);
              auto& look = Korvel::KorvelAltLargeTextButtonLookAndFeel::getInstance();
              auto c =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { paintTextButton (g, look, b, false, false); });
              ASSERT_FALSE (c.glyphs().empty());
              EXPECT_FLOAT_EQ (c.glyphs()[0]->font.getHeight(), 12.75f);
          } },
        { "panel text button hovered and disabled: white text",
          [&]
          {
              juce::TextButton b ("Sign in");
              b.setSize (100, 31);
              b.setEnabled (false);
              auto c =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { paintTextButton (g, panel, b, true, false); });
              EXPECT_FALSE (c.shapes()[0]->path.contains (2.0f, 2.0f)); // corner 15 at height 31 too
              EXPECT_EQ (c.glyphs()[0]->colour, juce::Colours::white);
          } },
        { "combo box 100 x 24: chevron and text label",
          [&]
          {
              juce::ComboBox box;
              box.setSize (100, 24);
              auto c = record (box.getLocalBounds(),
                               [&] (juce::Graphics& g) { main.drawComboBox (g, 100, 24, false, 0, 0, 0, 0, box); });
              const auto shapes = c.shapes();
              ASSERT_EQ (shapes.size(), 3u);
              const auto chevron = shapes[2]->path.getBounds();
              EXPECT_NEAR (chevron.getX(), 83.0f, 1.0f);
              EXPECT_NEAR (chevron.getRight(), 93.0f, 1.0f);
              EXPECT_NEAR (chevron.getY(), 10.0f, 1.0f);
              EXPECT_GT (chevron.getBottom(), 15.0f);
              EXPECT_EQ (shapes[2]->colour.getAlpha(), 0xe6);
              juce::Label label;
              main.positionComboBoxText (box, label);
              EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 80, 22));
              EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.4f);
              EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
              panel.positionComboBoxText (box, label);
              EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (20, 1, 60, 22));
          } },
        { "sorted table column 100 x 20",
          [&]
          {
              juce::TableHeaderComponent header;
              header.setSize (100, 20);
              auto c = record (header.getLocalBounds(),
                               [&] (juce::Graphics& g)
                               {
                                   main.drawTableHeaderColumn (g, header, "Name", 1, 100, 20, false, false,
                                                               juce::TableHeaderComponent::sortedForwards);
                               });
              const auto shapes = c.shapes();
              ASSERT_EQ (shapes.size(), 1u);
              // A 1 x 0.8 triangle fitted into (88, 2, 6, 16), pointing up.
              expectRect (shapes[0]->path.getBounds(), { 88.0f, 7.6f, 6.0f, 4.8f }, 1e-3f, "arrow");
              EXPECT_FALSE (shapes[0]->path.contains (88.6f, 7.8f)); // the apex is at the top
              expectText (c, { 4.0f, 0.0f, 82.0f, 20.0f }, 15.0f, bold, false, "column name");
              auto p = record (header.getLocalBounds(),
                               [&] (juce::Graphics& g)
                               {
                                   panel.drawTableHeaderColumn (g, header, "Name", 1, 100, 20, false, false,
                                                                juce::TableHeaderComponent::sortedBackwards);
                               });
              EXPECT_EQ (p.shapes()[0]->colour, juce::Colour (0x99000000));
              EXPECT_TRUE (p.shapes()[0]->path.contains (88.6f, 7.8f)); // the base is at the top
          } },
        { "alerts 400 x 200 with an icon, with three buttons, without an icon",
          [&]
          {
              struct AlertCase
              {
                  juce::MessageBoxIconType icon;
                  int buttons;
                  Rect iconSquare;
                  float textX;
              };
              const AlertCase alerts[] = {
                  // The icon stands whole in its 80-pixel column, clear of the frame and the text.
                  { juce::MessageBoxIconType::InfoIcon, 1, { 10.0f, 10.0f, 60.0f, 60.0f }, 81.0f },
                  { juce::MessageBoxIconType::QuestionIcon, 3, { 10.0f, 10.0f, 60.0f, 60.0f }, 81.0f },
                  { juce::MessageBoxIconType::NoIcon, 1, {}, 1.0f },
              };
              for (const auto& a : alerts)
              {
                  juce::AlertWindow alert ("Title", "Message", a.icon);
                  for (int i = 0; i < a.buttons; ++i)
                      alert.addButton ("B" + juce::String (i), i);
                  alert.setSize (400, 200);
                  juce::AttributedString s;
                  s.append ("Hello", EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 16.0f),
                            juce::Colours::white);
                  juce::TextLayout layout;
                  layout.createLayout (s, 300.0f);
                  auto c = record (alert.getLocalBounds(),
                                   [&] (juce::Graphics& g) {
                                       main.drawAlertBox (g, alert, { 0, 0, 300, 40 }, layout);
                                   });
                  const auto shapes = c.shapes();
                  if (a.icon != juce::MessageBoxIconType::NoIcon)
                  {
                      ASSERT_EQ (shapes.size(), 3u);
                      expectRect (shapes[2]->path.getBounds(), a.iconSquare, 1e-3f, "icon");
                      EXPECT_EQ (shapes[2]->colour, juce::Colour (0xff161616).brighter (0.1f));
                  }
                  else
                  {
                      EXPECT_EQ (shapes.size(), 2u);
                  }
                  const auto text = c.textBounds();
                  EXPECT_NEAR (text.getX(), a.textX, 3.0f);
                  EXPECT_GE (text.getY(), 30.0f);
              }
              // The panel look centres the text block in what the icon's column leaves.
              juce::AlertWindow alert ("Title", "Message", juce::MessageBoxIconType::WarningIcon);
              alert.setSize (400, 200);
              juce::AttributedString s;
              s.append ("Hi", EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 16.0f), juce::Colours::white);
              juce::TextLayout layout;
              layout.createLayout (s, 100.0f);
              auto p = record (alert.getLocalBounds(),
                               [&] (juce::Graphics& g) {
                                   panel.drawAlertBox (g, alert, { 0, 0, 300, 40 }, layout);
                               });
              EXPECT_EQ (p.shapes()[2]->colour, juce::Colour (0xff434343));
              EXPECT_NEAR (p.textBounds().getX(), (float)(int)(81.0f + 159.0f - layout.getWidth() / 2.0f), 3.0f);
              EXPECT_GE (p.textBounds().getX(), 80.0f);
          } },
        { "title buttons 60 x 20",
          [&]
          {
              for (juce::LookAndFeel* look : { (juce::LookAndFeel*)&main, (juce::LookAndFeel*)&panel })
              {
                  EXPECT_EQ (look->createDocumentWindowButton (3), nullptr);
                  std::unique_ptr<juce::Button> close (
                      look->createDocumentWindowButton (juce::DocumentWindow::closeButton));
                  ASSERT_NE (close, nullptr);
                  EXPECT_EQ (close->getName(), "close");
                  close->setSize (60, 20);
                  auto c = record (close->getLocalBounds(),
                                   [&] (juce::Graphics& g) { close->paintEntireComponent (g, false); });
                  const auto shapes = c.shapes();
                  ASSERT_EQ (shapes.size(), 2u);
                  EXPECT_EQ (shapes[0]->colour, juce::Colour (0xff808080)); // outside any window
                  expectRect (shapes[1]->path.getBounds(), { 26.0f, 6.0f, 8.0f, 8.0f }, 1e-3f, "close shape");
                  EXPECT_EQ (shapes[1]->colour, juce::Colours::white);
              }
              // Inside a window of the panel look the background is the scheme's black.
              juce::DocumentWindow window ("w", juce::Colours::black, juce::DocumentWindow::closeButton, false);
              window.setLookAndFeel (&panel);
              std::unique_ptr<juce::Button> close (
                  panel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
              window.addAndMakeVisible (*close);
              close->setSize (60, 20);
              auto c =
                  record (close->getLocalBounds(), [&] (juce::Graphics& g) { close->paintEntireComponent (g, false); });
              EXPECT_EQ (c.shapes()[0]->colour, juce::Colours::black);
              window.removeChildComponent (close.get());
              window.setLookAndFeel (nullptr);
          } },
        { "toggle look 200 x 15: tick box and label",
          [&]
          {
              juce::ToggleButton b ("Preview Trace");
              b.setSize (200, 15);
              b.setToggleState (true, juce::dontSendNotification);
              auto& look = Korvel::KorvelAltToggleButtonLookAndFeel::getInstance();
              auto c =
                  record (b.getLocalBounds(), [&] (juce::Graphics& g) { look.drawToggleButton (g, b, false, false); });
              const auto shapes = c.shapes();
              ASSERT_EQ (shapes.size(), 2u);
              expectRect (shapes[0]->path.getBounds(), { 3.5f, -0.5f, 16.0f, 16.0f }, 0.05f, "box outline");
              expectRect (shapes[1]->path.getBounds(), { 6.25f, 2.25f, 10.5f, 10.5f }, 1e-3f, "tick");
              const auto text = c.textBounds();
              EXPECT_GE (text.getX(), 25.0f);
              EXPECT_LE (text.getRight(), 198.5f);
              ASSERT_FALSE (c.glyphs().empty());
              EXPECT_FLOAT_EQ (c.glyphs()[0]->font.getHeight(), 15.0f);
              // Width to fit: h + the text's width rounded up + 14.
              look.changeToggleButtonWidthToFitText (b);
              EXPECT_EQ (b.getWidth(),
                         15 + (int)std::ceil (juce::Font (15.0f).getStringWidthFloat ("Preview Trace")) + 14);
              EXPECT_EQ (b.getHeight(), 15);
          } },
        { "panel progress bars: text over a square bar, base drawing for a long one",
          [&]
          {
              double progress = -1.0;
              juce::ProgressBar bar (progress);
              bar.setSize (30, 30);
              auto c = record (bar.getLocalBounds(),
                               [&] (juce::Graphics& g) { panel.drawProgressBar (g, bar, 30, 30, -1.0, "Loading"); });
              expectText (c, { 2.0f, 2.0f, 26.0f, 26.0f }, 12.0f, regular, true, "busy text");
              auto n = record (bar.getLocalBounds(),
                               [&] (juce::Graphics& g) { panel.drawProgressBar (g, bar, 30, 30, -1.0, {}); });
              EXPECT_TRUE (n.glyphs().empty());
              EXPECT_FALSE (n.shapes().empty());
              auto l = record ({ 0, 0, 200, 20 },
                               [&] (juce::Graphics& g) { panel.drawProgressBar (g, bar, 200, 20, 0.5, "50%"); });
              EXPECT_FALSE (l.glyphs().empty());
          } },
        { "slider thumbs and tracks",
          [&]
          {
              juce::Slider s (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
              for (const auto& [height, thumb] : { std::pair { 10, 8 }, { 14, 11 }, { 15, 12 }, { 40, 12 } })
              {
                  s.setSize (100, height);
                  EXPECT_EQ (main.getSliderThumbRadius (s), thumb) << height;
                  EXPECT_EQ (panel.getSliderThumbRadius (s), thumb) << height;
              }
              s.setSize (100, 20);
              auto c =
                  record (s.getLocalBounds(), [&] (juce::Graphics& g)
                          { main.drawLinearSlider (g, 0, 0, 100, 20, 50.0f, 0.0f, 100.0f, s.getSliderStyle(), s); });
              const auto shapes = c.shapes();
              ASSERT_EQ (shapes.size(), 4u);
              EXPECT_NEAR (shapes[0]->path.getBounds().getHeight(), 5.0f, 1e-3f); // track 5 wide
              expectRect (shapes[2]->path.getBounds(), { 44.0f, 4.0f, 12.0f, 12.0f }, 1e-3f, "thumb");
              EXPECT_EQ (shapes[2]->colour, juce::Colour (0xffc78bd5));
              EXPECT_EQ (shapes[3]->colour, juce::Colours::black);
          } },
        { "call-out: shadow rendered once, body dark in either theme",
          [&]
          {
              juce::Component parent, content;
              parent.setSize (400, 300);
              content.setSize (100, 40);
              juce::CallOutBox box (content, { 150, 100, 100, 10 }, &parent);
              main.setTheme ("Light");
              juce::Path outline;
              outline.addRoundedRectangle (10.0f, 10.0f, 100.0f, 50.0f, 9.0f);
              juce::Image cached;
              auto first = record (box.getLocalBounds(), [&] (juce::Graphics& g)
                                   { main.drawCallOutBoxBackground (box, g, outline, cached); });
              const auto* pixels = cached.getPixelData();
              auto second = record (box.getLocalBounds(), [&] (juce::Graphics& g)
                                    { main.drawCallOutBoxBackground (box, g, outline, cached); });
              main.setTheme ("Dark");
              EXPECT_EQ (cached.getPixelData(), pixels);
              const auto shapes = second.shapes();
              ASSERT_EQ (shapes.size(), 2u);
              EXPECT_EQ (shapes[0]->colour, juce::Colour (0xcc161616));
              EXPECT_EQ (shapes[1]->colour, juce::Colour (0xcc959595));
              parent.removeChildComponent (&box);
          } },
        { "text editors: inside an alert a bottom line, disabled no outline",
          [&]
          {
              juce::AlertWindow alert ("t", "m", juce::MessageBoxIconType::NoIcon);
              alert.addTextEditor ("e", "text");
              auto& editor = *alert.getTextEditor ("e");
              editor.setSize (100, 20);
              auto c = record ({ 0, 0, 100, 20 },
                               [&] (juce::Graphics& g)
                               {
                                   main.fillTextEditorBackground (g, 100, 20, editor);
                                   main.drawTextEditorOutline (g, 100, 20, editor);
                               });
              ASSERT_EQ (c.shapes().size(), 2u);
              expectRect (c.shapes()[0]->path.getBounds(), { 0.0f, 0.0f, 100.0f, 20.0f }, 1e-3f, "background");
              expectRect (c.shapes()[1]->path.getBounds(), { 0.0f, 19.0f, 100.0f, 1.0f }, 1e-3f, "bottom line");
              juce::TextEditor plain;
              plain.setSize (100, 20);
              plain.setEnabled (false);
              auto d = record ({ 0, 0, 100, 20 },
                               [&] (juce::Graphics& g)
                               {
                                   main.fillTextEditorBackground (g, 100, 20, plain);
                                   main.drawTextEditorOutline (g, 100, 20, plain);
                               });
              ASSERT_EQ (d.shapes().size(), 1u);
              EXPECT_FALSE (d.shapes()[0]->path.contains (0.5f, 0.5f)); // rounded
          } },
        { "drawable button labels",
          [&]
          {
              juce::DrawableButton b ("Icon", juce::DrawableButton::ImageAboveTextLabel);
              b.setSize (60, 100);
              auto c = record (b.getLocalBounds(),
                               [&] (juce::Graphics& g) { main.drawDrawableButton (g, b, false, false); });
              expectText (c, { 2.0f, 83.0f, 56.0f, 16.0f }, 16.0f, nullptr, true, "label strip");
              b.setSize (60, 2);
              auto n = record (b.getLocalBounds(),
                               [&] (juce::Graphics& g) { main.drawDrawableButton (g, b, false, false); });
              EXPECT_TRUE (n.glyphs().empty());
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.run();
    }
}

// A tooltip goes under the pointer wherever it fits there, in both looks, and above it only
// where the area ends below.
TEST (LookTooltips, UnderThePointerUnlessTheAreaEndsBelow)
{
    Korvel::Testing::HeadlessGui gui;
    const juce::Rectangle<int> area (0, 0, 1200, 843);
    for (juce::LookAndFeel* look : { (juce::LookAndFeel*)&KorvelLookAndFeel::getInstance(),
                                     (juce::LookAndFeel*)&PanelComponentsLookAndFeel::getInstance() })
    {
        for (const int y : { 100, 600, 835 })
        {
            const juce::Point<int> pointer (300, y);
            const auto tip = look->getTooltipBounds ("Twin Reverb Trace 40", pointer, area);
            SCOPED_TRACE (y);
            EXPECT_TRUE (area.contains (tip));
            if (y + 20 + tip.getHeight() <= area.getBottom())
            {
                EXPECT_GT (tip.getY(), pointer.y); // the line above the pointer stays in sight
            }
            else
            {
                EXPECT_LT (tip.getBottom(), pointer.y);
            }
        }
    }
}
