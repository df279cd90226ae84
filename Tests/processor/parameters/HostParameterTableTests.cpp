/*
 * Checks the plugin's parameter table against a hand-written golden copy and then checks that a
 * live processor presents that same table to the host. The golden rows are split into fields and
 * compared with a freshly built schema, and a later test uses the schema as the reference for the
 * processor's own parameters, so an error in the schema shows up in the first comparison. Further
 * tests cover the named slot constants, the default program metadata, the value texts at their
 * limits, and the name lists and look-ups. The tests share only the constant golden text and two
 * small helpers, so they can run in any order.
 */
#include "framework/juce_ext/ParameterText.h"
#include "framework/programs/Program.h"
#include "processor/HostParameterTable.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "processor/SharedNames.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Korvel::KorvelProfilerAudioProcessor;

// slot|name|version hint|name the host shows|minimum|maximum|normalised default|meta|text at default
constexpr const char* golden = R"GOLDEN(
0|UNUSED|1|UNUSED 01|0|1|0.5|-|0.50 
1|Tuner Status|1|UNUSED 02|0|1|0.5|-|0.50 
2|Noise Gate Threshold|1|Gate Threshold|-90|0|0|-|OFF
3|Stomps Status|1|Stomps Status|0|1|1|-|On
4|PreEq Status|1|UNUSED 03|0|1|1|-|1.00 
5|Preamp Status|1|UNUSED 04|0|1|1|-|1.00 
6|Tonestack Status|1|UNUSED 05|0|1|1|-|1.00 
7|Poweramp Status|1|UNUSED 06|0|1|1|-|1.00 
8|Cab Status|1|UNUSED 07|0|1|1|-|1.00 
9|PostEq Status|1|EQ Status|0|1|1|-|On
10|Effects Status|1|Effects Status|0|1|1|-|On
11|Comp Status|1|Compressor Status|0|1|0|M|Off
12|Comp Threshold|1|Compressor Threshold|-24|6|0.5|-|-9.0 dB
13|Comp Ratio|1|Compressor Ratio|1|4|0.5|-|2.5 : 1
14|Comp Attack|1|Compressor Attack|1|20|0.5|-|10 ms
15|Comp Release|1|Compressor Release|50|500|0.5|-|275 ms
16|Comp MakeupGain|1|Compressor Makeup Gain|-18|18|0.5|-|0.0 dB
17|Od1 Status|1|UNUSED 42|0|1|0|M|0.00 
18|Od1 Gain|1|UNUSED 43|0|1|0|-|0.00 
19|Od1 Tone|1|UNUSED 44|0|1|0.5|-|0.50 
20|Od1 Level|1|UNUSED 45|0|1|0.5|-|0.50 
21|Od2 Status|1|Overdrive 1 Status|0|1|0|M|Off
22|Od2 Gain|1|Overdrive 1 Drive|0|10|0|-|0.0 
23|Od2 Tone|1|Overdrive 1 Tone|0|10|0.5|-|5.0 
24|Od2 Level|1|Overdrive 1 Balance|0|10|0.5|-|5.0 
25|Od3 Status|1|Overdrive 2 Status|0|1|0|M|Off
26|Od3 Gain|1|Overdrive 2 Gain|0|10|0|-|0.0 
27|Od3 Bass|1|Overdrive 2 Bass|0|10|0.5|-|5.0 
28|Od3 Treble|1|Overdrive 2 Treble|0|10|0.5|-|5.0 
29|Od3 Level|1|Overdrive 2 Volume|0|10|0.5|-|5.0 
30|Preamp Gain|1|Amp Gain|0|10|0.5|-|5.0 
31|Preamp Bass|1|Amp Bass|0|10|0.5|-|5.0 
32|Preamp Mids|1|Amp Middle|0|10|0.5|-|5.0 
33|Preamp Treble|1|Amp Treble|0|10|0.5|-|5.0 
34|Preamp Volume|1|Amp Master|0|10|0.5|-|5.0 
35|Poweramp Resonance|1|Amp Resonance|0|10|0.5|-|5.0 
36|Poweramp Presence|1|Amp Presence|0|10|0.5|-|5.0 
37|Poweramp Bias|1|Amp Bias|0|100|0.5|-|50.0 %
38|Poweramp Sag|1|Amp Sag|0|100|0|-|0.0 %
39|Poweramp Level|1|Amp Level|0|10|0.5|-|5.0 
40|AmpStatus|4|UNUSED 41|0|1|1|-|1.00 
41|Cab Mic X Position|1|Cab1 Mic X Position|0|100|0.5|-|50 %
42|Cab Mic Y Position|1|Cab1 Mic Y Position|0|100|0.5|-|50 %
43|Cab Mic Z Position|1|Cab1 Mic Distance|0|100|0|-|0 %
44|Cab Mic Angle|1|Cab1 Mic Angle|0|45|0|-|0 °
45|Cab Resonance|1|Cab1 Resonance|0|100|0|-|0 %
46|Cab HPF Freq|1|Cab1 Hipass|10|400|0|-|10 Hz
47|Cab LPF Freq|1|Cab1 Lopass|6|22.05|1|-|22.0 KHz
48|CabLevel|4|UNUSED 27|0|1|0.5|-|0.50 
49|CabPhase|4|UNUSED 28|0|1|0|-|0.00 
50|CabStatus|4|UNUSED 29|0|1|1|-|1.00 
51|Cab2MicXPosition|4|UNUSED 30|0|1|0.5|-|0.50 
52|Cab2MicYPosition|4|UNUSED 31|0|1|0.5|-|0.50 
53|Cab2MicZPosition|4|UNUSED 32|0|1|0|-|0.00 
54|Cab2MicAngle|4|UNUSED 33|0|1|0|-|0.00 
55|Cab2Resonance|4|UNUSED 34|0|1|0|-|0.00 
56|Cab2HPFFrequency|4|UNUSED 35|0|1|0|-|0.00 
57|Cab2LPFFrequency|4|UNUSED 36|0|1|1|-|1.00 
58|Cab2Level|4|UNUSED 37|0|1|0.5|-|0.50 
59|Cab2Phase|4|UNUSED 38|0|1|0|-|0.00 
60|Cab2Status|4|UNUSED 39|0|1|1|-|1.00 
61|CabsBalance|4|UNUSED 40|0|1|0.5|-|0.50 
62|Post Eq Hp Freq|1|EQ HP Freq|10|400|0|-|10 Hz
63|Post Eq Ls Freq|1|EQ LS Freq|40|1000|0.5|-|520 Hz
64|Post Eq Ls Gain|1|EQ LS Gain|-18|18|0.5|-|0.0 dB
65|Post Eq P1 Freq|1|EQ P1 Freq|40|4000|0.5|-|2020 Hz
66|Post Eq P1 Gain|1|EQ P1 Gain|-18|18|0.5|-|0.0 dB
67|Post Eq P1 Q|1|EQ P1 Q|0.1|5|0.5|-|2.5 
68|Post Eq P2 Freq|1|EQ P2 Freq|1|22|0.5|-|11.5 KHz
69|Post Eq P2 Gain|1|EQ P2 Gain|-18|18|0.5|-|0.0 dB
70|Post Eq P2 Q|1|EQ P2 Q|0.1|5|0.5|-|2.5 
71|Post Eq Hs Freq|1|EQ HS Freq|0.8|22|0.5|-|11.4 KHz
72|Post Eq Hs Gain|1|EQ HS Gain|-18|18|0.5|-|0.0 dB
73|Post Eq Lp Freq|1|EQ LP Freq|2|22|1|-|22.0 KHz
74|Post Eq Level|1|EQ Gain|-18|18|0.5|-|0.0 dB
75|Delay Status|1|Delay Status|0|1|0|M|Off
76|Delay Delay Time|1|Delay Time (MS)|1|2000|0.5|-|1000 ms
77|Delay Delay Tempo|1|Delay Time (Tempo Division)|0|20|0.5|-|1/4
78|Delay BPM Sync|1|Delay BPM Sync|0|1|1|-|On
79|Delay Feedback|1|Delay Feedback|0|100|0.5|-|50 %
80|Delay Mix|1|Delay Mix|0|100|0.5|-|50 %
81|Delay HPF|1|Delay Hipass|20|1000|0|-|20 Hz
82|Delay LPF|1|Delay Lopass|1|22.05|1|-|22.0 KHz
83|Delay Mod Rate|1|Delay Mod Rate|0.1|10|0.5|-|5.0 Hz
84|Delay Mod Depth|1|Delay Mod Depth|0|100|0|-|0 %
85|Delay Position|1|Delay Position|0|1|1|-|Post
86|Reverb Status|1|Reverb Status|0|1|0|M|Off
87|Reverb Wet Level|1|Reverb Wet Level|0|100|0.5|-|50 %
88|Reverb Dry Level|1|Reverb Dry Level|0|100|1|-|100 %
89|Reverb Pre Delay|1|Reverb Delay|0|200|0|-|0 ms
90|Reverb Time|1|Reverb Length|0|100|0.5|-|50 %
91|Reverb HPF|1|Reverb HP|20|1000|0|-|20 Hz
92|Reverb LPF|1|Reverb LP|1|22.05|1|-|22.0 KHz
93|Reverb Mod Rate|1|Reverb Mod Rate|0.1|10|0.5|-|5.0 Hz
94|Reverb Mod Depth|1|Reverb Mod Depth|0|100|0|-|0 %
95|Reverb Position|1|Reverb Position|0|1|1|-|Post
96|Chorus Status|1|UNUSED 75|0|1|0|M|0.00 
97|Chorus Rate|1|UNUSED 76|0|1|0.5|-|0.50 
98|Chorus Depth|1|UNUSED 77|0|1|0|-|0.00 
99|Chorus Level|1|UNUSED 78|0|1|0.5|-|0.50 
100|Flanger Status|1|UNUSED 79|0|1|0|M|0.00 
101|Flanger Rate|1|UNUSED 80|0|1|0.5|-|0.50 
102|Flanger Depth|1|UNUSED 81|0|1|0|-|0.00 
103|Flanger Feedback|1|UNUSED 82|0|1|0|-|0.00 
104|Flanger Delay|1|UNUSED 83|0|1|0.5|-|0.50 
105|Flanger Level|1|UNUSED 84|0|1|0.5|-|0.50 
106|Phaser Status|1|UNUSED 85|0|1|0|M|0.00 
107|Phaser Rate|1|UNUSED 86|0|1|0.5|-|0.50 
108|Phaser Depth|1|UNUSED 87|0|1|0|-|0.00 
109|Phaser Level|1|UNUSED 88|0|1|0.5|-|0.50 
110|Tremolo Status|1|Tremolo Status|0|1|0|M|Off
111|Tremolo Rate|1|Tremolo Rate|1|10|0.5|-|5.50 Hz
112|Tremolo Depth|1|Tremolo Depth|0|100|0|-|0 %
113|Output Level|1|Output Level|-24|24|0.5|-|0.0 dB
114|Boost1 Status|1|UNUSED 46|0|1|0|M|0.00 
115|Boost1 Level|1|UNUSED 47|0|1|0.5|-|0.50 
116|Boost2 Status|1|UNUSED 58|0|1|0|M|0.00 
117|Boost2 Band1 Level|1|UNUSED 59|0|1|0.5|-|0.50 
118|Boost2 Band2 Level|1|UNUSED 60|0|1|0.5|-|0.50 
119|Boost2 Band3 Level|1|UNUSED 61|0|1|0.5|-|0.50 
120|Boost2 Band4 Level|1|UNUSED 62|0|1|0.5|-|0.50 
121|Boost2 Band5 Level|1|UNUSED 63|0|1|0.5|-|0.50 
122|Boost2 Band6 Level|1|UNUSED 64|0|1|0.5|-|0.50 
123|Od4 Status|1|UNUSED 48|0|1|0|M|0.00 
124|Od4 Gain|1|UNUSED 49|0|1|0|-|0.00 
125|Od4 Bright|1|UNUSED 50|0|1|0.5|-|0.50 
126|Od4 Attack|1|UNUSED 51|0|1|0|-|0.00 
127|Od4 Level|1|UNUSED 52|0|1|0.5|-|0.50 
128|Dist1 Status|1|UNUSED 53|0|1|0|M|0.00 
129|Dist1 Gain|1|UNUSED 54|0|1|0.5|-|0.50 
130|Dist1 Low|1|UNUSED 55|0|1|0.5|-|0.50 
131|Dist1 High|1|UNUSED 56|0|1|0.5|-|0.50 
132|Dist1 Level|1|UNUSED 57|0|1|0.5|-|0.50 
133|Spaceverb Status|1|UNUSED 89|0|1|0|M|0.00 
134|Spaceverb Wet Level|1|UNUSED 90|0|1|0.5|-|0.50 
135|Spaceverb Dry Level|1|UNUSED 91|0|1|1|-|1.00 
136|Spaceverb Pre Delay|1|UNUSED 92|0|1|0|-|0.00 
137|Spaceverb Time|1|UNUSED 93|0|1|1|-|1.00 
138|Spaceverb HPF|1|UNUSED 94|0|1|0|-|0.00 
139|Spaceverb LPF|1|UNUSED 95|0|1|1|-|1.00 
140|Spaceverb Mod Rate|1|UNUSED 96|0|1|0.5|-|0.50 
141|Spaceverb Mod Depth|1|UNUSED 97|0|1|0|-|0.00 
142|Spaceverb Shimmer Level|1|UNUSED 98|0|1|0.5|-|0.50 
143|Spaceverb Shimmer Delay|1|UNUSED 99|0|1|0.5|-|0.50 
144|Spaceverb Shimmer Mode|1|UNUSED 100|0|1|0|-|0.00 
145|Volume Pedal Status|1|UNUSED 70|0|1|0|M|0.00 
146|Volume Pedal Level|1|UNUSED 71|0|1|1|-|1.00 
147|Wha1 Status|1|UNUSED 72|0|1|0|M|0.00 
148|Wha1 Level|1|UNUSED 73|0|1|0.5|-|0.50 
149|Wha1 AutoBypass|1|UNUSED 74|0|1|0|-|0.00 
150|Effects Tail Spillover|1|Effects Tail Spillover|0|1|0|-|Off
151|Octaver Status|1|UNUSED 65|0|1|0|M|0.00 
152|Octaver Shift|1|UNUSED 66|0|1|1|-|1.00 
153|Octaver Semitone Mode|1|UNUSED 67|0|1|1|-|1.00 
154|Octaver Dry Level|1|UNUSED 68|0|1|0|-|0.00 
155|Octaver Wet Level|1|UNUSED 69|0|1|1|-|1.00 
156|Doubler Status|1|UNUSED 101|0|1|0|M|0.00 
157|Doubler Tightness|1|UNUSED 102|0|1|0.5|-|0.50 
158|Doubler Spread|1|UNUSED 103|0|1|0.5|-|0.50 
159|Doubler Balance|1|UNUSED 104|0|1|0.5|-|0.50 
160|Doubler Focus|1|UNUSED 105|0|1|0.5|-|0.50 
161|Doubler Stability|1|UNUSED 106|0|1|0.5|-|0.50 
162|Tracer Stomp 1 Status|2|UNUSED 09|0|1|0|M|0.00 
163|Tracer Stomp 1 Gain|2|UNUSED 10|0|1|0.5|-|0.50 
164|Tracer Stomp 1 Volume|2|UNUSED 11|0|1|0.5|-|0.50 
165|NeuralTracerStomp1Tone1|3|UNUSED 12|0|1|0.5|-|0.50 
166|NeuralTracerStomp1Tone2|3|UNUSED 13|0|1|0.5|-|0.50 
167|NeuralTracerStomp1Tone3|3|UNUSED 14|0|1|0.5|-|0.50 
168|Tracer Stomp 2 Status|2|UNUSED 15|0|1|0|M|0.00 
169|Tracer Stomp 2 Gain|2|UNUSED 16|0|1|0.5|-|0.50 
170|Tracer Stomp 2 Volume|2|UNUSED 17|0|1|0.5|-|0.50 
171|NeuralTracerStomp2Tone1|3|UNUSED 18|0|1|0.5|-|0.50 
172|NeuralTracerStomp2Tone2|3|UNUSED 19|0|1|0.5|-|0.50 
173|NeuralTracerStomp2Tone3|3|UNUSED 20|0|1|0.5|-|0.50 
174|Tracer Stomp 3 Status|1|UNUSED 21|0|1|0|M|0.00 
175|Tracer Stomp 3 Gain|2|UNUSED 22|0|1|0.5|-|0.50 
176|Tracer Stomp 3 Volume|2|UNUSED 23|0|1|0.5|-|0.50 
177|NeuralTracerStomp3Tone1|3|UNUSED 24|0|1|0.5|-|0.50 
178|NeuralTracerStomp3Tone2|3|UNUSED 25|0|1|0.5|-|0.50 
179|NeuralTracerStomp3Tone3|3|UNUSED 26|0|1|0.5|-|0.50 
)GOLDEN";

// Splits at each bar without trimming, so a field such as "0.50 " keeps its trailing space and is
// compared with it. Empty fields between two bars are kept as well, which holds later columns at
// their index.
std::vector<std::string> split (const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in (line);
    for (std::string field; std::getline (in, field, '|');)
        fields.push_back (field);
    // std::getline yields nothing after a final separator, so "a|" gives only "a" in the loop. The
    // empty last field is added here to make it two; without it, a row whose default text is empty
    // would come out one field short. An empty line gives no fields at all.
    if (! line.empty() && line.back() == '|')
        fields.emplace_back();
    return fields;
}

std::string text (const Tavrin::ParametricComponent::Parameter& p, float normalised)
{
    return Tavrin::juce_ext::parameterValueText (p.info, p.info.range.proportionToValue (normalised), 0).toStdString();
}

// Walks the golden rows and the schema side by side, one row for each slot. A deliberate change to
// a parameter has to be made in both places, or this test fails and names the row.
TEST (HostParameterTable, MatchesTheGoldenTable)
{
    const auto schema = Korvel::makeHostParameterSchema();
    // This has to stop the test rather than just record a failure, because the loop below fetches
    // schema entries by the slot numbers in the golden text.
    ASSERT_EQ (schema.getNumParameters(), Korvel::numHostParameters);

    std::stringstream in (golden);
    std::string line;
    // The raw string starts with a line break right after its opening bracket, so the first line
    // read is empty. It is dropped here; otherwise it would split into no fields and fail the
    // count of nine. The text also ends with a line break, which getline does not report as one
    // more row.
    std::getline (in, line);
    int rows = 0;
    // Collects the names so that duplicates collapse and show up as a smaller size after the loop.
    std::set<std::string> names;
    while (std::getline (in, line))
    {
        const auto f = split (line);
        // Fields 0 to 8 are indexed below without further checks, so a malformed row must end the
        // test here. Eight bars make nine fields.
        ASSERT_EQ (f.size(), 9u) << line;
        const int slot = std::stoi (f[0]);
        // Rows have to start at 0 and go up by one. A missing, repeated or swapped row stops the
        // test at the first place it goes wrong instead of shifting all the comparisons after it.
        ASSERT_EQ (slot, rows);
        const auto& p = schema.getParameter (slot);
        // Adds the whole golden row to any failure reported in the rest of this pass, so the plain
        // comparisons below need no message of their own.
        SCOPED_TRACE (line);
        EXPECT_EQ (p.name.toStdString(), f[1]);
        EXPECT_EQ (p.info.versionHint, std::stoi (f[2]));
        // An empty display name means the host is shown the parameter's own name. Where both
        // columns agree, as in slot 3, the row passes whether the display name is empty or repeats
        // the name.
        EXPECT_EQ ((p.info.displayName.isEmpty() ? p.name : p.info.displayName).toStdString(), f[3]);
        // The limits are compared exactly, with no tolerance, so a limit such as 22.05 must parse
        // to the very value that the range stores.
        EXPECT_EQ (p.info.range.minimum, std::stof (f[4]));
        EXPECT_EQ (p.info.range.maximum, std::stof (f[5]));
        // The delay's filter slots follow the delays' curve.
        EXPECT_EQ (p.info.range.taperType, slot == 81 || slot == 82 ? 1 : 0);
        // Both ends belong to each range. The texts rely on that: the gate in slot 2 reads "OFF"
        // at exactly -90, its minimum.
        EXPECT_TRUE (p.info.range.includesMinimum && p.info.range.includesMaximum);
        // The golden column holds the normalised default, not the real one. Slot 76 has 0.5 here,
        // while its text column shows the real value of about 1000 ms.
        EXPECT_EQ (p.defaultValue, std::stof (f[6]));
        // A freshly built schema must start with its current values at their defaults.
        EXPECT_EQ (p.value, p.defaultValue);
        // Only "M" marks a meta parameter; any other text in this column, such as the usual "-",
        // expects false.
        EXPECT_EQ (p.info.isMeta, f[7] == "M");
        EXPECT_EQ (p.info.kind, 1);
        // No slot carries labels, not even those that show words. "On", "Post" and "1/4" therefore
        // have to come from the formatting of the value and not from this list.
        EXPECT_EQ (p.info.labels.size(), 0);
        // Several rows pin down that digits are cut off and not rounded up. Slot 14 runs from 1 to
        // 20, so 0.5 gives 10.5 and the text is "10 ms"; slot 47 sits at 22.05 and reads "22.0
        // KHz".
        EXPECT_EQ (text (p, p.defaultValue), f[8]);
        names.insert (f[1]);
        ++rows;
    }
    // Catches a golden table that ends early, which the loop alone would accept.
    EXPECT_EQ (rows, Korvel::numHostParameters);
    // Names must be unique because the processor uses them as parameter IDs, as the host test
    // below checks. Two equal names would leave the set smaller than the number of slots.
    EXPECT_EQ (names.size(), (size_t)Korvel::numHostParameters);
}

// The names the window binds by point at the rows they are named after.
TEST (HostParameterTable, NamedIndicesPointAtTheirRows)
{
    namespace H = Korvel::HostParameter;
    // Pairs a constant with the name of its row and not with a number, so a constant that drifts
    // to a neighbouring slot is caught by name. The last two entries check the stride between the
    // tracer stomps: with the first status in slot 162 and the second in 168 the stride is 6, and
    // twice that leads to 174.
    const std::pair<int, std::string> named[] = {
        { H::unused, "UNUSED" },
        { H::tunerStatus, "Tuner Status" },
        { H::noiseGateThreshold, "Noise Gate Threshold" },
        { H::stompsStatus, "Stomps Status" },
        { H::preEqStatus, "PreEq Status" },
        { H::preampStatus, "Preamp Status" },
        { H::tonestackStatus, "Tonestack Status" },
        { H::powerampStatus, "Poweramp Status" },
        { H::cabinetStatus, "Cab Status" },
        { H::postEqStatus, "PostEq Status" },
        { H::effectsStatus, "Effects Status" },
        { H::compStatus, "Comp Status" },
        { H::compThreshold, "Comp Threshold" },
        { H::compRatio, "Comp Ratio" },
        { H::compAttack, "Comp Attack" },
        { H::compRelease, "Comp Release" },
        { H::compMakeupGain, "Comp MakeupGain" },
        { H::od1Status, "Od1 Status" },
        { H::od1Gain, "Od1 Gain" },
        { H::od1Tone, "Od1 Tone" },
        { H::od1Level, "Od1 Level" },
        { H::od2Status, "Od2 Status" },
        { H::od2Gain, "Od2 Gain" },
        { H::od2Tone, "Od2 Tone" },
        { H::od2Level, "Od2 Level" },
        { H::od3Status, "Od3 Status" },
        { H::od3Gain, "Od3 Gain" },
        { H::od3Bass, "Od3 Bass" },
        { H::od3Treble, "Od3 Treble" },
        { H::od3Level, "Od3 Level" },
        { H::ampGain, "Preamp Gain" },
        { H::ampBass, "Preamp Bass" },
        { H::ampMids, "Preamp Mids" },
        { H::ampTreble, "Preamp Treble" },
        { H::ampMaster, "Preamp Volume" },
        { H::ampResonance, "Poweramp Resonance" },
        { H::ampPresence, "Poweramp Presence" },
        { H::ampBias, "Poweramp Bias" },
        { H::ampSag, "Poweramp Sag" },
        { H::ampLevel, "Poweramp Level" },
        { H::ampStatus, "AmpStatus" },
        { H::cabMicX, "Cab Mic X Position" },
        { H::cabMicY, "Cab Mic Y Position" },
        { H::cabMicZ, "Cab Mic Z Position" },
        { H::cabMicAngle, "Cab Mic Angle" },
        { H::cabResonance, "Cab Resonance" },
        { H::cabHighPass, "Cab HPF Freq" },
        { H::cabLowPass, "Cab LPF Freq" },
        { H::cabLevel, "CabLevel" },
        { H::cabPhase, "CabPhase" },
        { H::cabStatus, "CabStatus" },
        { H::cab2MicX, "Cab2MicXPosition" },
        { H::cab2MicY, "Cab2MicYPosition" },
        { H::cab2MicZ, "Cab2MicZPosition" },
        { H::cab2MicAngle, "Cab2MicAngle" },
        { H::cab2Resonance, "Cab2Resonance" },
        { H::cab2HighPass, "Cab2HPFFrequency" },
        { H::cab2LowPass, "Cab2LPFFrequency" },
        { H::cab2Level, "Cab2Level" },
        { H::cab2Phase, "Cab2Phase" },
        { H::cab2Status, "Cab2Status" },
        { H::cabsBalance, "CabsBalance" },
        { H::postEqHighPass, "Post Eq Hp Freq" },
        { H::postEqLowShelfFreq, "Post Eq Ls Freq" },
        { H::postEqLowShelfGain, "Post Eq Ls Gain" },
        { H::postEqPeak1Freq, "Post Eq P1 Freq" },
        { H::postEqPeak1Gain, "Post Eq P1 Gain" },
        { H::postEqPeak1Q, "Post Eq P1 Q" },
        { H::postEqPeak2Freq, "Post Eq P2 Freq" },
        { H::postEqPeak2Gain, "Post Eq P2 Gain" },
        { H::postEqPeak2Q, "Post Eq P2 Q" },
        { H::postEqHighShelfFreq, "Post Eq Hs Freq" },
        { H::postEqHighShelfGain, "Post Eq Hs Gain" },
        { H::postEqLowPass, "Post Eq Lp Freq" },
        { H::postEqLevel, "Post Eq Level" },
        { H::delayStatus, "Delay Status" },
        { H::delayTime, "Delay Delay Time" },
        { H::delayTempo, "Delay Delay Tempo" },
        { H::delayBpmSync, "Delay BPM Sync" },
        { H::delayFeedback, "Delay Feedback" },
        { H::delayMix, "Delay Mix" },
        { H::delayHighPass, "Delay HPF" },
        { H::delayLowPass, "Delay LPF" },
        { H::delayModRate, "Delay Mod Rate" },
        { H::delayModDepth, "Delay Mod Depth" },
        { H::delayPosition, "Delay Position" },
        { H::reverbStatus, "Reverb Status" },
        { H::reverbWetLevel, "Reverb Wet Level" },
        { H::reverbDryLevel, "Reverb Dry Level" },
        { H::reverbPreDelay, "Reverb Pre Delay" },
        { H::reverbTime, "Reverb Time" },
        { H::reverbHighPass, "Reverb HPF" },
        { H::reverbLowPass, "Reverb LPF" },
        { H::reverbModRate, "Reverb Mod Rate" },
        { H::reverbModDepth, "Reverb Mod Depth" },
        { H::reverbPosition, "Reverb Position" },
        { H::chorusStatus, "Chorus Status" },
        { H::chorusRate, "Chorus Rate" },
        { H::chorusDepth, "Chorus Depth" },
        { H::chorusLevel, "Chorus Level" },
        { H::flangerStatus, "Flanger Status" },
        { H::flangerRate, "Flanger Rate" },
        { H::flangerDepth, "Flanger Depth" },
        { H::flangerFeedback, "Flanger Feedback" },
        { H::flangerDelay, "Flanger Delay" },
        { H::flangerLevel, "Flanger Level" },
        { H::phaserStatus, "Phaser Status" },
        { H::phaserRate, "Phaser Rate" },
        { H::phaserDepth, "Phaser Depth" },
        { H::phaserLevel, "Phaser Level" },
        { H::tremoloStatus, "Tremolo Status" },
        { H::tremoloRate, "Tremolo Rate" },
        { H::tremoloDepth, "Tremolo Depth" },
        { H::outputLevel, "Output Level" },
        { H::boost1Status, "Boost1 Status" },
        { H::boost1Level, "Boost1 Level" },
        { H::boost2Status, "Boost2 Status" },
        { H::boost2Band1, "Boost2 Band1 Level" },
        { H::boost2Band2, "Boost2 Band2 Level" },
        { H::boost2Band3, "Boost2 Band3 Level" },
        { H::boost2Band4, "Boost2 Band4 Level" },
        { H::boost2Band5, "Boost2 Band5 Level" },
        { H::boost2Band6, "Boost2 Band6 Level" },
        { H::od4Status, "Od4 Status" },
        { H::od4Gain, "Od4 Gain" },
        { H::od4Bright, "Od4 Bright" },
        { H::od4Attack, "Od4 Attack" },
        { H::od4Level, "Od4 Level" },
        { H::dist1Status, "Dist1 Status" },
        { H::dist1Gain, "Dist1 Gain" },
        { H::dist1Low, "Dist1 Low" },
        { H::dist1High, "Dist1 High" },
        { H::dist1Level, "Dist1 Level" },
        { H::spaceverbStatus, "Spaceverb Status" },
        { H::spaceverbWetLevel, "Spaceverb Wet Level" },
        { H::spaceverbDryLevel, "Spaceverb Dry Level" },
        { H::spaceverbPreDelay, "Spaceverb Pre Delay" },
        { H::spaceverbTime, "Spaceverb Time" },
        { H::spaceverbHighPass, "Spaceverb HPF" },
        { H::spaceverbLowPass, "Spaceverb LPF" },
        { H::spaceverbModRate, "Spaceverb Mod Rate" },
        { H::spaceverbModDepth, "Spaceverb Mod Depth" },
        { H::spaceverbShimmerLevel, "Spaceverb Shimmer Level" },
        { H::spaceverbShimmerDelay, "Spaceverb Shimmer Delay" },
        { H::spaceverbShimmerMode, "Spaceverb Shimmer Mode" },
        { H::volumePedalStatus, "Volume Pedal Status" },
        { H::volumePedalLevel, "Volume Pedal Level" },
        { H::wahStatus, "Wha1 Status" },
        { H::wahLevel, "Wha1 Level" },
        { H::wahAutoBypass, "Wha1 AutoBypass" },
        { H::effectsTailSpillover, "Effects Tail Spillover" },
        { H::octaverStatus, "Octaver Status" },
        { H::octaverShift, "Octaver Shift" },
        { H::octaverSemitoneMode, "Octaver Semitone Mode" },
        { H::octaverDryLevel, "Octaver Dry Level" },
        { H::octaverWetLevel, "Octaver Wet Level" },
        { H::doublerStatus, "Doubler Status" },
        { H::doublerTightness, "Doubler Tightness" },
        { H::doublerSpread, "Doubler Spread" },
        { H::doublerBalance, "Doubler Balance" },
        { H::doublerFocus, "Doubler Focus" },
        { H::doublerStability, "Doubler Stability" },
        { H::tracerStomp1Status, "Tracer Stomp 1 Status" },
        { H::tracerStomp1Gain, "Tracer Stomp 1 Gain" },
        { H::tracerStomp1Volume, "Tracer Stomp 1 Volume" },
        { H::tracerStomp1Tone1, "NeuralTracerStomp1Tone1" },
        { H::tracerStomp1Tone2, "NeuralTracerStomp1Tone2" },
        { H::tracerStomp1Tone3, "NeuralTracerStomp1Tone3" },
        { H::tracerStomp2Status, "Tracer Stomp 2 Status" },
        { H::tracerStomp2Gain, "Tracer Stomp 2 Gain" },
        { H::tracerStomp2Volume, "Tracer Stomp 2 Volume" },
        { H::tracerStomp2Tone1, "NeuralTracerStomp2Tone1" },
        { H::tracerStomp2Tone2, "NeuralTracerStomp2Tone2" },
        { H::tracerStomp2Tone3, "NeuralTracerStomp2Tone3" },
        { H::tracerStomp3Status, "Tracer Stomp 3 Status" },
        { H::tracerStomp3Gain, "Tracer Stomp 3 Gain" },
        { H::tracerStomp3Volume, "Tracer Stomp 3 Volume" },
        { H::tracerStomp3Tone1, "NeuralTracerStomp3Tone1" },
        { H::tracerStomp3Tone2, "NeuralTracerStomp3Tone2" },
        { H::tracerStomp3Tone3, "NeuralTracerStomp3Tone3" },
        { H::tracerStomp1Status + H::tracerStompStride, "Tracer Stomp 2 Status" },
        { H::tracerStomp1Status + 2 * H::tracerStompStride, "Tracer Stomp 3 Status" },
    };
    // Reads the static table directly instead of building a schema. The index is printed on
    // failure because the name alone would not show which slot the constant points at.
    for (const auto& [index, name] : named)
        EXPECT_EQ (Korvel::hostParameterTable()[(size_t)index].name, name) << index;
}

// Looks at the metadata that travels with the schema beside its parameters. These entries are
// found by key, so their spelling, including the space in "MIDI Bindings", is part of what is
// checked.
TEST (HostParameterTable, CarriesTheProgramMetadataAtItsDefaults)
{
    const auto schema = Korvel::makeHostParameterSchema();
    EXPECT_EQ (schema.getName().toStdString(), "Default");
    // The count catches an entry that is added or removed without being one of those looked up by
    // name below.
    EXPECT_EQ (schema.getNumMetadata(), 15);
    EXPECT_EQ (schema.getMetadataEntry ("ReverbAlgorithm").value.toString().toStdString(), "LongPlate");
    EXPECT_EQ (schema.getMetadataEntry ("Routing").value.toString().toStdString(), "Mono");
    EXPECT_TRUE (schema.getMetadataEntry ("MIDI Bindings").value.isNull());
    // Only the type is checked here. A tempo stored as a whole number or as text would fail even
    // if it read the same.
    EXPECT_TRUE (schema.getMetadataEntry ("TempoBpm").value.isDouble());
    EXPECT_EQ (schema.getMetadataEntry ("TracerAmpInternalCabIR2").value.toString().toStdString(),
               "4x12 Cali V30 - Dyn 57");
    EXPECT_EQ (schema.getMetadataEntry ("TracerStomp3Trace").value.toString().toStdString(), "");
}

// One formatting case: a slot, a value and the exact text expected for it, including any trailing
// space.
struct TextCase
{
    int slot;
    // The value is in the units of the range, not normalised, so the gate's minimum is written as
    // -90 and a tempo step as 10.
    float real;
    const char* text;
};

// Feeds real values straight to the formatter, which allows inputs the golden defaults never
// reach, such as NaN or a value between two steps.
TEST (HostParameterTable, ValueTextsAtTheirEdges)
{
    const auto schema = Korvel::makeHostParameterSchema();
    // The gate reads "OFF" at its minimum and for NaN, yet -89.9 already shows decibels. Two-way
    // slots change over at 0.5, which counts as the upper state. Millisecond texts are cut, so
    // 19.99 gives "19 ms". The tempo goes to the nearest step instead: with the names running in
    // threes as triplet, plain and dotted, 10.5 falls to step 10, "1/4", and 11.5 rises to step
    // 12, "1/2 T", so halves go to the even step.
    const TextCase cases[] = {
        { 2, -90.0f, "OFF" },       { 2, 0.0f, "0.0 dB" },   { 2, -89.9f, "-89.9 dB" }, { 2, NAN, "OFF" },
        { 77, 10.0f, "1/4" },       { 77, 0.0f, "1/32 T" },  { 77, 20.0f, "2 D" },      { 77, 10.5f, "1/4" },
        { 77, 11.5f, "1/2 T" },     { 3, 0.5f, "On" },       { 3, 0.4999f, "Off" },     { 85, 0.5f, "Post" },
        { 85, 0.4999f, "Pre" },     { 14, 10.5f, "10 ms" },  { 14, 19.99f, "19 ms" },   { 113, -24.0f, "-24.0 dB" },
        { 47, 22.05f, "22.0 KHz" }, { 13, 2.5f, "2.5 : 1" }, { 111, 5.5f, "5.50 Hz" },  { 0, 0.5f, "0.50 " },
    };
    for (const auto& c : cases)
    {
        const auto& p = schema.getParameter (c.slot);
        EXPECT_EQ (Tavrin::juce_ext::parameterValueText (p.info, c.real, 0).toStdString(), c.text)
            << "slot " << c.slot << " at " << c.real;
    }
}

// Builds a real processor and compares what a host can query with the schema, slot by slot. The
// first loop only reads; the second also changes values, so it comes after the checks of the
// initial state.
TEST (HostParameterTable, TheHostSeesEverySlotInOrder)
{
    // Must be declared before the processor, since JUCE has to be running while the processor is
    // built and until it is destroyed. Locals are destroyed in reverse order, so it goes last.
    juce::ScopedJuceInitialiser_GUI juce;
    const KorvelTest::TemporarySpecialLocations userData; // the instance reads its user folders
    KorvelProfilerAudioProcessor processor;
    const auto schema = Korvel::makeHostParameterSchema();
    const auto& params = processor.getParameters();
    // Both loops below run over the host's list but fetch from the schema by the same index, so a
    // difference in size has to end the test here.
    ASSERT_EQ (params.size(), Korvel::numHostParameters);
    int metas = 0;
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = processor.getHostParameter (i);
        // The pointer is used in each line that follows, so a missing parameter must stop the test
        // and not merely be recorded.
        ASSERT_NE (p, nullptr);
        const auto& slot = schema.getParameter (i);
        // The ID is the slot's internal name, not the one shown to the user. Hosts use it to
        // recognise a parameter in saved sessions, so the shown name can change while this one has
        // to stay: slot 77 keeps "Delay Delay Tempo" under the title "Delay Time (Tempo
        // Division)".
        EXPECT_EQ (p->getParameterID().toStdString(), slot.name.toStdString());
        EXPECT_EQ (p->getVersionHint(), slot.info.versionHint);
        // The argument is the longest name the caller accepts. 200 is far above the length of the
        // names in the table, so shortening cannot hide a difference.
        EXPECT_EQ (p->getName (200).toStdString(),
                   (slot.info.displayName.isEmpty() ? slot.name : slot.info.displayName).toStdString());
        EXPECT_EQ (p->isMetaParameter(), slot.info.isMeta) << i;
        metas += p->isMetaParameter() ? 1 : 0;
    }
    // Equals the number of "M" rows in the golden table. These are status slots such as 11 and
    // 174, but not all status slots: 3, 9 and 10 are switches without the mark.
    EXPECT_EQ (metas, 22);
    // From here on the expected values are written out, so they hold even if the schema and the
    // processor were to change together.
    EXPECT_EQ (processor.getHostParameter (113)->getName (100), "Output Level");
    EXPECT_EQ (processor.getHostParameter (77)->getParameterID(), "Delay Delay Tempo");
    EXPECT_EQ (processor.getHostParameter (77)->getName (100), "Delay Time (Tempo Division)");
    EXPECT_EQ (processor.getHostParameter (3)->getName (100), "Stomps Status");
    EXPECT_EQ (processor.getHostParameter (1)->getName (100), "UNUSED 02");
    // The third tracer stomp's status has hint 1, while the same slot of the second, 168, has 2.
    // The golden table holds the same difference, and these two lines keep it from being evened
    // out by mistake.
    EXPECT_EQ (processor.getHostParameter (174)->getVersionHint(), 1);
    EXPECT_EQ (processor.getHostParameter (168)->getVersionHint(), 2);
    // The host passes a normalised value here: 0.5 of the range 0 to 20 is step 10, which reads
    // "1/4".
    EXPECT_EQ (processor.getHostParameter (77)->getText (0.5f, 100), "1/4");

    // Switches and choices tell the host their steps, but a value between them stays as it came.
    const std::set<int> switches { 3, 9, 10, 11, 21, 25, 75, 78, 86, 110, 150 }, choices { 85, 95 };
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = processor.getHostParameter (i);
        // Slot 77 is a choice too, but stays out of the set because it has 21 steps instead of
        // two. Unused status slots such as 17 are in neither set; they show plain numbers and have
        // to look continuous to the host.
        const bool isSwitch = switches.count (i) != 0, isChoice = choices.count (i) != 0 || i == 77;
        // Slots 85 and 95 also have two steps but must not be reported as boolean, since their
        // states are "Pre" and "Post" and not off and on.
        EXPECT_EQ (p->isBoolean(), isSwitch) << i;
        EXPECT_EQ (p->isDiscrete(), isSwitch || isChoice) << i;
        if (isSwitch || isChoice)
        {
            // The 21 steps match the number of tempo note names checked in the next test, one step
            // for each name.
            EXPECT_EQ (p->getNumSteps(), i == 77 ? 21 : 2) << i;
            // Snapping a two-step slot would turn 0.3 into 0, so reading back exactly 0.3 shows
            // that the value is stored as the host sent it.
            p->setValue (0.3f);
            EXPECT_EQ (p->getValue(), 0.3f) << i;
        }
    }
}

// Pins entries by position, because the lists are addressed by index. Inserting a name in the
// middle would silently shift the meaning of the indices after it.
TEST (SharedNames, ListsInTheirOrder)
{
    const auto& tempo = Korvel::tempoNoteValueNames();
    ASSERT_EQ (tempo.size(), 21);
    EXPECT_EQ (tempo[0], "1/32 T");
    EXPECT_EQ (tempo[10], "1/4");
    EXPECT_EQ (tempo[20], "2 D");

    EXPECT_EQ (Korvel::predefinedConfigNames()[7], "EWA_LONGANDHEAVY");
    EXPECT_EQ (Korvel::predefinedConfigDisplayNames()[7], "Long and Heavy");
    EXPECT_EQ (Korvel::predefinedConfigDisplayNames()[10], "Standard with Pre and Post IR");
    // The whole name has to match: "EWA_LONG" is also the beginning of "EWA_LONGANDHEAVY", yet the
    // two resolve to 5 and 7.
    EXPECT_EQ (Korvel::findPredefinedConfig ("EWA_LONG"), 5);
    EXPECT_EQ (Korvel::findPredefinedConfig ("EWA_STANDARD_WITH_PRE_AND_POST_IR"), 10);
    EXPECT_EQ (Korvel::findPredefinedConfig ("EWA_DEEP"), 8);
    // Unknown names fall back to index 2 and not to a negative value, so a caller cannot tell a
    // failed look-up from the real entry 2. Matching respects case, does not trim spaces and does
    // not accept display names, which is why "Deep" fails while "EWA_DEEP" gives 8.
    for (const char* unknown : { "", "ewa_long", " EWA_LONG", "EWA_LONG ", "ewa_deep", "EWA_DEEP ", "Deep" })
        EXPECT_EQ (Korvel::findPredefinedConfig (unknown), 2) << unknown;
    // The trainer builds the configuration the same look-up names.
    for (int i = 0; i < Korvel::numPredefinedConfigs; ++i)
        EXPECT_EQ (Tavrin::ModelConfigurations::findIndex (Korvel::predefinedConfigNames()[(size_t)i]), i);

    // Joining the list checks the spelling, the order and the number of pages in one comparison.
    EXPECT_EQ (Korvel::tracerPageNames().joinIntoString (","), "Welcome,Setup,Tracing,Settings,Save");
    EXPECT_EQ (Korvel::traceEditorPageNames().joinIntoString (","), "Type,Settings,Info");
    const auto& presets = Korvel::presetBrowserColumnNames();
    ASSERT_EQ (presets.size(), 14);
    EXPECT_EQ (presets[13], "My Rating");
    EXPECT_EQ (presets[10], "Gain Type");
    const auto& traces = Korvel::traceBrowserColumnNames();
    ASSERT_EQ (traces.size(), 11);
    EXPECT_EQ (traces[0], "Trace Name");
    EXPECT_EQ (traces[9], "Gain Type");
    EXPECT_EQ (traces[10], "Notes");
}

// Covers the step from a column's number to its attribute name and the parsing of a filter text
// into separate values.
TEST (SharedNames, ColumnAttributesAndFilterValues)
{
    const auto& presets = Korvel::presetBrowserColumnNames();
    const auto& traces = Korvel::traceBrowserColumnNames();
    // Column ids count from 1 while the lists count from 0, so id 14 is entry 13, "My Rating", and
    // becomes "MyRating" with the space removed. Id 0 and the first id past the end, 15 of 14
    // preset columns and 12 of 11 trace columns, give an empty name. The table is held by pointer
    // so that both lists fit in one array without being copied.
    const std::tuple<const juce::StringArray*, int, const char*> columns[] = {
        { &presets, 1, "Preset" },    { &presets, 10, "Instrument" }, { &presets, 11, "GainType" },
        { &presets, 14, "MyRating" }, { &traces, 1, "TraceName" },    { &traces, 4, "TraceType" },
        { &presets, 0, "" },          { &presets, 15, "" },           { &traces, 12, "" },
    };
    for (const auto& [table, id, attribute] : columns)
        EXPECT_EQ (Korvel::columnAttributeName (*table, id), attribute) << id;

    EXPECT_EQ (Korvel::filterValueSeparator, ",");
    // Splitting at commas gives " a", an empty piece, "b " and a single space. Pieces are trimmed
    // and blank ones dropped, which leaves a and b. The result is joined with a bar so that a
    // comma left inside a value would be visible.
    EXPECT_EQ (Korvel::splitFilterValues (" a,,b , ").joinIntoString ("|"), "a|b");
    EXPECT_EQ (Korvel::splitFilterValues ("Fender, Vox").joinIntoString ("|"), "Fender|Vox");
    // Text made of nothing but separators and spaces has to give an empty list, not a list with
    // one blank value.
    EXPECT_TRUE (Korvel::splitFilterValues (" , ,").isEmpty());
}
} // namespace
