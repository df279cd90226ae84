// Draws every picture and drawing of the window's resource archive "Korvel.rsc" and writes the
// archive (a zip, each distinct picture stored once); optionally a contact sheet of all entries to
// check the art by eye.
//
//   korvel-make-resources <archive.rsc> [--contact-sheet <sheet.png>]
//
// The output depends on nothing but this code: seeded noise, our own stroke lettering, fixed
// entry order and a fixed time stamp, so every run writes the same bytes.

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ArchiveWriter.h"
#include "Drawings.h"
#include "PngWriter.h"

using namespace KorvelArt;

namespace
{
// One file of the archive. A frame count of 0 makes main take the content from iconSvg; a higher
// count sends the entry through drawAll. The same count later splits the picture into equal parts
// stacked from top to bottom, so it must agree with the count given to the drawing function.
struct Entry
{
    // Full name inside the archive. encode chooses the picture format by its ending, and for a
    // drawing it is also the key that iconSvg looks up.
    juce::String name;
    int frames; // 0 for a drawing, 1 for a single picture
    // Empty for drawings, which drawAll skips. It runs on a worker thread after entries() has
    // returned, so a lambda has to hold its values by copy and must not change state that other
    // pictures use.
    std::function<Image()> draw;
    // Key of the finished picture in drawAll. The first entry with a given art supplies both the
    // draw function and the file type for the others, so entries that share one need the same
    // picture, frame count and extension.
    juce::String art; // entries with the same art share one drawing
};

// Builds the list without drawing anything: the lambdas hold sizes and options until drawAll runs
// them. Main hands the entries to the archive writer in this order and puts the SVG drawings after
// them, so moving a line here moves a file in the archive.
std::vector<Entry> entries()
{
    std::vector<Entry> list;
    auto add = [&] (juce::String name, int frames, std::function<Image()> draw, juce::String art = {})
    {
        // With no shared art given, the entry's own name serves as the key and the entry gets its
        // own drawing. This copy has to be made before name is moved from below.
        if (art.isEmpty())
            art = name;
        list.push_back ({ std::move (name), frames, std::move (draw), std::move (art) });
    };

    // Pages and pictures. The full-page views are twice their 980 x 637 design size.
    add ("Amp&CabViewDarkMode.png", 1, [] { return ampCabView (1960, 1274, true, AmpViewKind::modelled); });
    add ("Amp&CabViewDarkModeNeuralTracer.png", 1,
         [] { return ampCabView (1960, 1274, true, AmpViewKind::tracedWithCabinet); });
    add ("Amp&CabViewDarkModeNeuralTracer2.png", 1,
         [] { return ampCabView (1960, 1274, true, AmpViewKind::tracedTwoCabinets); });
    add ("Amp&CabViewLightMode.png", 1, [] { return ampCabView (1960, 1274, false, AmpViewKind::modelled); });
    add ("Amp&CabViewLightModeNeuralTracer.png", 1,
         [] { return ampCabView (1960, 1274, false, AmpViewKind::tracedWithCabinet); });
    add ("Amp&CabViewLightModeNeuralTracer2.png", 1,
         [] { return ampCabView (1960, 1274, false, AmpViewKind::tracedTwoCabinets); });
    add ("TunerView.png", 1, [] { return tunerView (1960, 1274); });
    add ("PostEqViewOn.png", 1, [] { return postEqView (1960, 1274, true); });
    add ("PostEqViewOff.png", 1, [] { return postEqView (1960, 1274, false); });
    // The editor at its largest scale, 1.25 x 1200 x 843.
    add ("BackgroundDarkMode.jpg", 1, [] { return editorBackground (1500, 1054, true); });
    // 1.25 x 843 is 1053.75, rounded up to 1054. The dark picture above ends in .jpg and so goes
    // through the JPEG branch of encode, while this one becomes a PNG.
    add ("BackgroundLightMode.png", 1, [] { return editorBackground (1500, 1054, false); });
    add ("PellLogoDarkMode.png", 1, [] { return logo (64, true); });
    add ("PellLogoLightMode.png", 1, [] { return logo (64, false); });
    // 898 px: the modelled cabinet's 332-unit pad at its 0.37 (trunc 332.26), 296 units at the
    // traced cabinet's 0.33.
    add ("CabSpeakerFull.png", 1, [] { return speaker (898); });
    // The sidebar shows them at 165 x 142: twice that.
    add ("DefaultPack.jpg", 1, [] { return packPicture (330, 284); });
    add ("TracerAmpImage.png", 1, [] { return tracerAmpPicture (330, 284); });
    // At 0.37 centred at (490, 310) it spans x 190..790, y 110..510 of the tracer page.
    add ("TracerCabSettingsBackground.png", 1, [] { return tracerCabSettings (1622, 1081); });
    // Twice the 745.6 x 413.6 box the routing pop-up fits them into.
    add ("TracerHardwareSetupAmp.png", 1, [] { return hardwareSetup (1491, 828, false, true, false); });
    // The three flags follow the parts of the file names in the order stomp, amp, cab: AmpCab
    // passes false, true, true, and StompAmp passes true, true, false.
    add ("TracerHardwareSetupAmpCab.png", 1, [] { return hardwareSetup (1491, 828, false, true, true); });
    add ("TracerHardwareSetupStomp.png", 1, [] { return hardwareSetup (1491, 828, true, false, false); });
    add ("TracerHardwareSetupStompAmp.png", 1, [] { return hardwareSetup (1491, 828, true, true, false); });
    add ("TracerHardwareSetupStompAmpCab.png", 1, [] { return hardwareSetup (1491, 828, true, true, true); });

    // Knobs: 140 px frames give 64 units at the amp row's 0.46 (81 apart), 50 at the pedals' 0.36.
    for (const char* n : { "Gain", "Bass", "Mids", "Treble", "Master", "Resonance", "Presence", "Level" })
        add (
            juce::String ("KnobAmp") + n + "V2.png", 129, [] { return knobStrip (KnobStyle::amp, 140, 129); },
            "amp knob");
    // Bias and Sag name the same art, so the strip is drawn and encoded for the first and reused
    // for the second, as happens for the eight amp knobs above.
    add (
        "KnobAmpBiasV2.png", 129, [] { return knobStrip (KnobStyle::ampSmall, 140, 129); }, "small amp knob");
    add (
        "KnobAmpSagV2.png", 129, [] { return knobStrip (KnobStyle::ampSmall, 140, 129); }, "small amp knob");
    // The frame count appears twice, once for the entry and once for the strip. Change both
    // together: main and contactSheet divide the picture's height by the entry's number, not by
    // the one the strip was drawn with.
    add ("KnobCabV2.png", 111, [] { return knobStrip (KnobStyle::cab, 140, 111); });
    add ("KnobFooterDarkMode.png", 111, [] { return knobStrip (KnobStyle::footerDark, 140, 111); });
    add ("KnobFooterLightMode.png", 111, [] { return knobStrip (KnobStyle::footerLight, 140, 111); });
    add ("KnobTuner.png", 129, [] { return knobStrip (KnobStyle::tuner, 160, 129); });
    add (
        "KnobPedalV2.png", 111, [] { return knobStrip (KnobStyle::pedal, 140, 111); }, "pedal knob");
    // The stepped strips pass their count once more as a last argument, which the other knobs
    // leave at its default, so three numbers have to change together here.
    add ("KnobPedal6StepsV2.png", 6, [] { return knobStrip (KnobStyle::stepped, 140, 6, 6); });
    add ("KnobPedal2StepsV2.png", 2, [] { return knobStrip (KnobStyle::stepped, 140, 2, 2); });
    add (
        "KnobOctaverShiftContinuousV2.png", 111, [] { return knobStrip (KnobStyle::pedal, 140, 111); }, "pedal knob");
    add ("KnobOctaverShiftSteppedV2.png", 13, [] { return knobStrip (KnobStyle::stepped, 140, 13, 13); });
    add ("KnobEqV2.png", 111, [] { return knobStrip (KnobStyle::eq, 140, 111); });
    // Treadles at 0.285: 108 x 251 units, inside the faces' 112 x 260 well.
    add ("KnobPedalVolume.png", 10, [] { return treadleStrip (380, 880, 10, false); });
    add ("KnobPedalWah.png", 10, [] { return treadleStrip (380, 880, 10, true); });
    add ("KnobMicrophone.png", 16, [] { return microphoneSideStrip (200, 16); });
    add ("KnobMicrophonePointer.png", 45, [] { return microphonePointerStrip ("SM57", 140, 45); });
    // The file name keeps the suffix while the drawing gets the bare model: SM57Tilted gives
    // KnobMicrophonePointerSM57Tilted.png, drawn as SM57. Capturing the pointer by value is
    // enough, because it points to a string literal that lasts as long as the program.
    for (const char* model : { "SM57Tilted", "U87", "R121", "MD421Tilted", "KM184Tilted", "D112" })
        add (juce::String ("KnobMicrophonePointer") + model + ".png", 45,
             [model] { return microphonePointerStrip (juce::String (model).replace ("Tilted", ""), 140, 45); });

    // Switches and indicators; the comments give the design size at the pages' factors.
    add ("ButtonFootswitchV2.png", 2, [] { return footswitchStrip (160, false); });      // 56 at 0.35
    add ("ButtonFootswitchVolWahV2.png", 2, [] { return footswitchStrip (200, true); }); // 32 at 0.16, read inverted
    add ("IndicatorRedLed.png", 2, [] { return ledStrip (48, true); });                  // 17 at 0.35, read inverted
    add ("IndicatorRedLedVolWah.png", 2, [] { return ledStrip (100, false); });          // 16 at 0.16
    add ("ButtonMetalToggleVertical.png", 2, [] { return metalToggleStrip (80, 120, true, false); }); // 34 x 50 at 0.42
    add ("ButtonMetalToggleHorizontal.png", 2,
         [] { return metalToggleStrip (140, 90, false, true); }); // 49 x 31, inverted
    add ("ButtonMetalToggleVolWahV2.png", 2, [] { return metalToggleStrip (300, 300, true, false); }); // 24 at 0.08
    add ("ButtonEqV2.png", 2, [] { return eqButtonStrip (120, 60); });                                 // 60 x 30 at 0.5
    add ("FaderBoost.png", 1, [] { return faderThumb (44, 64); });
    add ("AnimationLoading.png", 24, [] { return loadingStrip (64, 24); }); // 32 at 0.5
    // The lambdas copy dark, since they run long after the loop variable is gone. A reference
    // would be dangling by then.
    for (bool dark : { true, false })
    {
        // The extension is part of this suffix, so the names below are complete once it is added:
        // ButtonMidi becomes ButtonMidiDarkMode.png.
        const juce::String mode = dark ? "DarkMode.png" : "LightMode.png";
        // 63 x 35 at the footer's 0.35, and 64 x 36 at 0.4.
        add ("ButtonStompsViewSelector" + mode, 2, [dark] { return selectorButtonStrip ("STOMPS", 180, 100, dark); });
        add ("ButtonAmpCabViewSelector" + mode, 2, [dark] { return selectorButtonStrip ("AMP", 180, 100, dark); });
        add ("ButtonEqViewSelector" + mode, 2, [dark] { return selectorButtonStrip ("EQ", 160, 90, dark); });
        add ("ButtonFxViewSelector" + mode, 2, [dark] { return selectorButtonStrip ("FX", 160, 90, dark); });
        add ("ButtonMidi" + mode, 2, [dark] { return selectorButtonStrip ("MIDI", 160, 90, dark); });
        add ("ButtonTuner" + mode, 2, [dark] { return selectorButtonStrip ("TUNER", 160, 90, dark); });
        add ("ButtonThreeWayToggle" + mode, 3, [dark] { return threeWayToggleStrip (50, 180, dark); });
    }

    // Pedal faces at 0.35: 640 x 840 px is 224 x 294 units (the stomps grid is 244 x 308); the
    // wide faces, controls at c - 128 .. c + 130, are 329 units wide.
    // Captions sit under the controls at the faces' own positions (0.36 knobs: 25 units high).
    const float k = 25.0f, small = 18.0f, toggle = 14.0f;
    // Each row gives the file name, then the title, the face colour, whether the face is wide, and
    // the captions. A caption holds its text, x from the middle of the face (negative to the
    // left), y, and the size of the control it belongs to. A pedal knob is 140 x 0.36 = 50.4 units
    // across, and k is about half of that. The rows enter the archive in the order written here.
    const std::vector<std::pair<juce::String, PedalDesign>> pedals {
        { "PedalChorus.png",
          { "CHORUS",
            Colour (0xff1f8f8c),
            false,
            { { "RATE", 0, 82, k }, { "DEPTH", -38, 141, k }, { "LEVEL", 38, 141, k } } } },
        { "PedalCompressor.png",
          { "COMPRESSOR",
            Colour (0xff2b63a6),
            false,
            { { "THRESHOLD", -37, 64, k },
              { "RATIO", 2, 110, small },
              { "ATTACK", -37, 145, k },
              { "RELEASE", 38, 145, k },
              { "MAKEUP", 38, 64, k } } } },
        { "PedalDelay.png",
          { "DELAY",
            Colour (0xff2f6b45),
            true,
            { { "SYNC", -62, 44, toggle },
              { "POSITION", 64, 44, toggle },
              { "TIME", 1, 89, k },
              { "MIX", -65, 89, k },
              { "FEEDBACK", 65, 89, k },
              { "MOD DEPTH", -128, 180, k },
              { "MOD RATE", -65, 180, k },
              { "HI-PASS", 65, 179, k },
              { "LO-PASS", 130, 179, k } } } },
        { "PedalDoubler.png",
          { "DOUBLER",
            Colour (0xff5e4a94),
            false,
            { { "BALANCE", -37, 64, k },
              { "TIGHTNESS", 38, 64, k },
              { "FOCUS", -37, 145, k },
              { "STABILITY", 38, 145, k },
              { "SPREAD", 1, 111, small } } } },
        { "PedalFlanger.png",
          { "FLANGER",
            Colour (0xff7e3b86),
            false,
            { { "RATE", -38, 75, k },
              { "DEPTH", 38, 75, k },
              { "FEEDBACK", -38, 141, k },
              { "LEVEL", 38, 141, k } } } },
        { "PedalOctaver.png",
          { "OCTAVER",
            Colour (0xffd06f1f),
            false,
            { { "DRY", -37, 71, k }, { "WET", 37, 71, k }, { "SHIFT", 0, 140, k }, { "SEMI", 46, 142, 21.0f } } } },
        { "PedalPhaser.png",
          { "PHASER",
            Colour (0xffc4432b),
            false,
            { { "RATE", -37, 71, k }, { "DEPTH", 37, 71, k }, { "LEVEL", 1, 138, k } } } },
        { "PedalReverb.png",
          { "REVERB",
            Colour (0xff27435f),
            true,
            { { "POSITION", 0, 69, toggle },
              { "PLATE / HALL", 1, 121, small },
              { "WET", -128, 62, k },
              { "DRY", -65, 62, k },
              { "PRE-DELAY", 65, 62, k },
              { "TIME", 130, 62, k },
              { "MOD DEPTH", -128, 179, k },
              { "MOD RATE", -65, 179, k },
              { "HI-PASS", 65, 179, k },
              { "LO-PASS", 130, 179, k } } } },
        { "PedalSpaceverb.png",
          { "SPACEVERB",
            Colour (0xff27204a),
            true,
            { { "WET", -128, 57, k },
              { "DRY", -65, 57, k },
              { "PRE-DELAY", 65, 57, k },
              { "TIME", 130, 57, k },
              { "SHIMMER", -65, 115, small },
              { "MODE", 1, 115, small },
              { "SHIMMER DELAY", 65, 115, small },
              { "MOD DEPTH", -128, 184, k },
              { "MOD RATE", -65, 184, k },
              { "HI-PASS", 65, 184, k },
              { "LO-PASS", 130, 184, k } } } },
        { "PedalTremolo.png",
          { "TREMOLO", Colour (0xffc9a02a), false, { { "DEPTH", -37, 107, k }, { "RATE", 37, 107, k } } } },
        // Extra faces the drive and expression pages name.
        { "PedalOD1.png",
          { "OVERDRIVE",
            Colour (0xff3f8f3a),
            false,
            { { "GAIN", -38, 141, k }, { "TONE", 0, 82, k }, { "LEVEL", 38, 141, k } } } },
        { "PedalOD2.png",
          { "PREAMP",
            Colour (0xffd9b43a),
            false,
            { { "GAIN", -38, 75, k }, { "BASS", 38, 141, k }, { "TREBLE", 38, 75, k }, { "LEVEL", -38, 141, k } } } },
        { "PedalOD3.png",
          { "DISTORTION",
            Colour (0xffd8641c),
            false,
            { { "GAIN", 38, 75, k }, { "TONE", -38, 75, k }, { "LEVEL", 0, 141, k } } } },
        { "PedalOD4.png", { "BOOST", Colour (0xffd9d4c8), false, { { "LEVEL", 0, 108, k } } } },
        { "PedalOD5.png",
          { "PRECISION DRIVE",
            Colour (0xff2f2f33),
            false,
            { { "GAIN", 38, 141, k }, { "BRIGHT", 38, 75, k }, { "ATTACK", -38, 141, k }, { "LEVEL", -38, 75, k } } } },
        { "PedalOD6.png",
          { "METAL",
            Colour (0xff3a3a3e),
            false,
            { { "GAIN", 38, 142, k }, { "LOW", -38, 73, k }, { "HIGH", 38, 73, k }, { "LEVEL", -38, 142, k } } } },
    };
    // The lambda takes its own copy of the design, because the table above is destroyed when
    // entries() returns and the drawing happens later. Wide faces are 940 px across and the others
    // 640; the height is 840 for both.
    for (const auto& [name, pedal] : pedals)
        add (name, 1, [pedal] { return pedalFace (pedal, pedal.wide ? 940 : 640, 840); });
    // The neural stomp draws the 5-knob picture at the 3-knob picture's size: one face for all.
    for (int knobs : { 3, 4, 5 })
        add (
            "PedalTracer" + juce::String (knobs) + "Knobs.png", 1,
            [] {
                // The knob count is used for the file name and not captured here, so the three
                // entries ask for the same picture. The empty caption list leaves the title as the
                // only text passed in.
                return pedalFace ({ "NEURAL TRACER", Colour (0xff262422), false, {} }, 640, 840);
            },
            "tracer pedal");
    add ("PedalGraphicEQ.png", 1, [] { return graphicEqFace (640, 840); });
    // At 0.285: 182 x 313 units; the footswitch at (c + 73, 292) stays inside.
    add ("PedalVolume.png", 1, [] { return expressionPedalFace ("VOLUME", 640, 1100, false); });
    add ("PedalWah.png", 1, [] { return expressionPedalFace ("WAH", 640, 1100, true); });
    return list;
}

// Turns a finished picture into the bytes of a file. The name decides the format: an ending of
// exactly .jpg, in small letters, gives a JPEG, and other names give a PNG through writePng. For a
// shared art the name is that of the first entry. An empty result is caught later by main.
juce::MemoryBlock encode (const Entry& entry, const Image& image)
{
    if (! entry.name.endsWith (".jpg"))
        return writePng (image);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    // JPEG has no alpha channel, so the picture is converted to plain RGB before it is written.
    jpeg.writeImageToStream (image.convertedToFormat (Image::RGB), out);
    return out.getMemoryBlock();
}

// Result for one art, shared by the entries that name it.
struct Drawn
{
    // Pixels for the contact sheet; left as a null image when no sheet was asked for.
    Image image;
    juce::MemoryBlock bytes;
};

// Draws and encodes each distinct picture once, on a few threads; every picture depends only
// on its own code, so the order of work changes no byte.
std::map<juce::String, Drawn> drawAll (const std::vector<Entry>& all, bool keepImages)
{
    // Gets a slot for each art before a thread starts, so the workers fill existing slots and do
    // not add keys.
    std::map<juce::String, Drawn> done;
    std::vector<const Entry*> work;
    // emplace reports true for a new key only, which lets the first entry of an art into the work
    // list and leaves out the rest. With eight amp knobs sharing one art, one of them is queued.
    // The list holds pointers into the caller's vector, which must not grow or move until this
    // function returns.
    for (const auto& entry : all)
        if (entry.frames > 0 && done.emplace (entry.art, Drawn {}).second)
            work.push_back (&entry);
    // Shared counter that hands out work: next++ gives each worker a different index, so no
    // picture is drawn twice and a slow picture does not hold up the other threads.
    std::atomic<size_t> next { 0 };
    std::mutex lock;
    auto worker = [&]
    {
        // The index is taken first and tested afterwards, so each worker takes one index past the
        // end before it stops. With 3 pictures and 2 threads the counter finishes at 5.
        for (size_t i; (i = next++) < work.size();)
        {
            Drawn result;
            // Drawing and encoding happen outside the lock; several draw functions can therefore
            // be running at the same moment.
            result.image = work[i]->draw();
            result.bytes = encode (*work[i], result.image);
            // Drops the pixels before the result is stored, so a run without a contact sheet keeps
            // just the encoded bytes. One 1960 x 1274 page at 4 bytes a pixel would otherwise hold
            // about 10 MB.
            if (! keepImages)
                result.image = {};
            // Covers the map lookup and the move into the slot, and is released at the end of each
            // round.
            const std::lock_guard<std::mutex> guard (lock);
            done[work[i]->art] = std::move (result);
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0 when the number is unknown; the lower limit then still
    // gives one thread, without which nothing would be drawn. A machine with 16 gets 4.
    const unsigned count = juce::jlimit (1u, 4u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t)
        threads.emplace_back (worker);
    // The workers refer to the counter, the lock, the list and the map in this function, so they
    // have to finish before it returns. Destroying a thread that has not been joined would also
    // end the program.
    for (auto& thread : threads)
        thread.join();
    return done;
}

// A grid of every entry: first, middle and last frames of strips side by side.
Image contactSheet (const std::vector<std::pair<const Entry*, Image>>& drawn)
{
    // drawIcons and main repeat these two numbers. They have to stay equal, or the drawings would
    // land on top of the pictures or off the grid.
    const int cell = 260, columns = 10;
    // Division rounded up, so a part-filled last row still counts: 95 entries give 104 / 10 = 10
    // rows.
    const int rows = (int (drawn.size()) + columns - 1) / columns;
    Image sheet (Image::ARGB, cell * columns, cell * rows, true);
    Graphics g (sheet);
    g.fillAll (Colour (0xff101010));
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        const auto& [entry, image] = drawn[i];
        // Cells fill from left to right, then downwards: entry 23 sits in column 3 of row 2, at x
        // 780 and y 520.
        const Rectangle<int> box (int (i % columns) * cell, int (i / columns) * cell, cell, cell);
        // The row number is added because there are 10 columns, an even count: i alone would give
        // vertical stripes, and the sum gives a chequerboard.
        g.setColour ((i / columns + i) % 2 == 0 ? Colour (0xff4a4745) : Colour (0xff3b3937));
        g.fillRect (box.reduced (2));
        // Leaves 244 x 222 px for the picture; the strip below it is kept for the name.
        const Rectangle<float> area = box.reduced (8).withTrimmedBottom (22).toFloat();
        {
            const int frames = entry->frames;
            // Frames are stacked downwards. The count must be at least 1 here, which holds because
            // main sends entries with 0 frames to drawIcons instead.
            const int frameHeight = image.getHeight() / frames;
            // Picks the frames to show: a strip of 129 gives 0, 64 and 128, and one of 6 gives 0,
            // 3 and 5. Strips of one or two frames are handled apart, as the general rule would
            // repeat a frame for them.
            const std::vector<int> shown = frames == 1   ? std::vector<int> { 0 }
                                           : frames == 2 ? std::vector<int> { 0, 1 }
                                                         : std::vector<int> { 0, frames / 2, frames - 1 };
            const float slot = area.getWidth() / float (shown.size());
            for (size_t k = 0; k < shown.size(); ++k)
            {
                // Cuts out the band of one frame: frame 64 of a strip with 140 px frames starts at
                // y 8960.
                const Image frame =
                    image.getClippedImage ({ 0, shown[k] * frameHeight, image.getWidth(), frameHeight });
                // Large frames are shrunk to fit their slot, while small ones keep their own size
                // and are centred.
                g.drawImage (frame, { area.getX() + slot * float (k), area.getY(), slot, area.getHeight() },
                             juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
            }
        }
        drawText (g, entry->name.upToLastOccurrenceOf (".", false, false),
                  { float (box.getCentreX()), float (box.getBottom() - 16) }, 7.0f, Colour (0xffe0dcd6), 0.16f);
    }
    return sheet;
}

// Adds the SVG drawings to a sheet that already holds the pictures. The sheet must have been made
// large enough for both, as main does.
void drawIcons (Image& sheet, const std::vector<std::pair<const Entry*, juce::MemoryBlock>>& icons, int startIndex)
{
    const int cell = 260, columns = 10;
    Graphics g (sheet);
    for (size_t i = 0; i < icons.size(); ++i)
    {
        // Numbering carries on from the pictures: after 95 of them the first drawing gets index
        // 95, which is column 5 of row 9.
        const size_t index = size_t (startIndex) + i;
        const Rectangle<int> box (int (index % columns) * cell, int (index / columns) * cell, cell, cell);
        g.setColour (Colour (0xff3b3937));
        g.fillRect (box.reduced (2));
        // JUCE returns null if it cannot read the data as an image; the cell then shows the name
        // alone.
        if (auto drawable = juce::Drawable::createFromImageData (icons[i].second.getData(), icons[i].second.getSize()))
        {
            // Black lines would hardly show on the dark cell, so they become a light cream.
            // Drawings in #dbdbdb keep their colour.
            drawable->replaceColour (Colours::black, Colour (0xfff0e8dc));
            drawable->drawWithin (g, box.reduced (60).withTrimmedBottom (10).toFloat(),
                                  juce::RectanglePlacement::centred, 1.0f);
        }
        drawText (g, icons[i].first->name.upToLastOccurrenceOf (".", false, false),
                  { float (box.getCentreX()), float (box.getBottom() - 16) }, 7.0f, Colour (0xffe0dcd6), 0.16f);
    }
}
} // namespace

// Draws everything in memory, then writes the archive, then the optional contact sheet. The exit
// code is 2 for wrong arguments, 1 for a failed picture or file, and 0 on success.
int main (int argc, char** argv)
{
    // Accepts one argument, or three with the option in the middle. The count is tested first, so
    // argv[2] is read only when it exists.
    if (argc != 2 && ! (argc == 4 && juce::String (argv[2]) == "--contact-sheet"))
    {
        std::fprintf (stderr, "usage: korvel-make-resources <archive.rsc> [--contact-sheet <sheet.png>]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // A relative path is taken from the current directory; getChildFile returns an absolute path
    // as it is.
    const juce::File archive = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // An empty File stands for no contact sheet, and the tests further down compare against it.
    const juce::File sheetFile =
        argc == 4 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]) : juce::File();

    // Must not change once the drawings are appended: drawAll and the two lists below keep
    // pointers to its elements, which a reallocation would invalidate.
    std::vector<Entry> all = entries();
    for (const auto& name : iconNames())
        all.push_back ({ name, 0, {}, name });

    ArchiveWriter writer;
    // The second argument asks for the pixels to be kept, which costs memory and is needed for the
    // sheet alone.
    const auto pictures = drawAll (all, sheetFile != juce::File());
    std::vector<std::pair<const Entry*, Image>> drawn;
    std::vector<std::pair<const Entry*, juce::MemoryBlock>> drawings;
    for (const auto& entry : all)
    {
        juce::MemoryBlock bytes;
        if (entry.frames == 0)
        {
            const std::string svg = iconSvg (entry.name.toStdString());
            // Adds the text by its length, without a terminating zero.
            bytes.append (svg.data(), svg.size());
            drawings.push_back ({ &entry, bytes });
        }
        else
        {
            // Looked up by art and not by name, so KnobAmpSagV2.png finds the strip stored as
            // small amp knob. at() finds a slot for each entry reaching this branch, since drawAll
            // made one for its art.
            const Drawn& picture = pictures.at (entry.art);
            // A strip must divide into whole frames: with 129 frames a height of 18060 passes and
            // 18059 does not. The height is tested when the pixels were kept for a contact sheet;
            // otherwise the image is null and just the empty check applies. Failing here comes
            // before the archive is touched, so an earlier one stays in place.
            if (picture.bytes.isEmpty() || (picture.image.isValid() && picture.image.getHeight() % entry.frames != 0))
            {
                std::fprintf (stderr, "%s: not drawn into %d whole frames\n", entry.name.toRawUTF8(), entry.frames);
                return 1;
            }
            bytes = picture.bytes;
            if (sheetFile != juce::File())
                drawn.push_back ({ &entry, picture.image });
        }
        // The last argument is true for SVG text and false for the encoded pictures.
        writer.add (entry.name, bytes, entry.frames == 0);
    }

    archive.getParentDirectory().createDirectory();
    // JUCE places the temporary file beside its target and deletes it when this object goes away.
    // The new archive is written there first, so a failed write leaves the existing one as it was.
    juce::TemporaryFile temporary (archive);
    {
        // The inner block closes the stream, and with it writes out what is still buffered, before
        // the file is moved over the target.
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! writer.writeTo (out))
        {
            std::fprintf (stderr, "cannot write %s\n", temporary.getFile().getFullPathName().toRawUTF8());
            return 1;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        std::fprintf (stderr, "cannot replace %s\n", archive.getFullPathName().toRawUTF8());
        return 1;
    }

    // From here on the archive is already in place, so a failure with the sheet returns 1 but
    // leaves the new archive there.
    if (sheetFile != juce::File())
    {
        // Pictures first; the drawings fill the cells after them.
        const int total = int (drawn.size() + drawings.size());
        const Image sheet = contactSheet (drawn);
        const int columns = 10, cell = 260;
        // Counts pictures and drawings together, whereas contactSheet sized its image for the
        // pictures alone; the larger image takes that one at its top left corner.
        const int rows = (total + columns - 1) / columns;
        Image full (Image::ARGB, columns * cell, rows * cell, true);
        {
            // The block ends this Graphics before drawIcons opens its own on the same image.
            Graphics g (full);
            g.fillAll (Colour (0xff101010));
            g.drawImageAt (sheet, 0, 0);
        }
        drawIcons (full, drawings, int (drawn.size()));
        // FileOutputStream continues at the end of a file that exists, so without deleting it the
        // new PNG would be appended to the old one.
        sheetFile.deleteFile();
        juce::FileOutputStream out (sheetFile);
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (full, out))
        {
            std::fprintf (stderr, "cannot write %s\n", sheetFile.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    // The first number counts names, drawings included. The second can be lower, because names
    // that share a picture also share its stored data.
    std::printf ("%s: %d entries in %d blocks\n", archive.getFullPathName().toRawUTF8(), int (all.size()),
                 writer.getNumBlocks());
    return 0;
}
