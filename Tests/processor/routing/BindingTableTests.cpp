#include "processor/KorvelProfilerAudioProcessor.h"

#include "support/TemporaryUserData.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
using Korvel::KorvelProfilerAudioProcessor;

const auto* const environment = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);

// The binding and section tables as saved programs and pack presets rely on them: a slot that
// reaches another target changes the sound of every program that stored it.

// Each binder's forward index map, in runs: "a-b>c" binds a..b to c..c+b-a.
constexpr const char* boundTables = R"TABLES(
tracer 3-7>1 8-10>7 11-16>20 17-29>44 30-34>89 35-39>95 40-74>101 114-115>57 116-122>69 123-132>59 145-149>15 151-155>10 162-179>26
delay 75-79>0 80>6 81-82>8 83-84>11
reverb 86>0 87>3 88>2 89-90>4 91-92>8 93>7 94>6
chorus 96>0 97>3 98>2 99>4
flanger 100>0 101>4 102>3 103>5 104>2 105>6
phaser 106>0 107>3 108>2 109>4
tremolo 110>0 111>3 112>2
spaceReverb 133>0 134>2 135>1 136>3 137>6 138-141>23 142-144>19
doubler 156-161>0
profile 2-28>3 42-48>30 49>39 50-56>41 57-107>62 109-145>114 147-157>151 158-159>37
profileTracer 29-41>76 146>100
ampTrace 0>30 1>34 2-4>31 5-6>35 7>39 8-14>41
stompTrace1 0-1>163 2-3>166 4>165
stompTrace2 0-1>169 2-3>172 4>171
stompTrace3 0-1>175 2-3>178 4>177
previewTrace 0-14>1
sections 0-2:0 3:1 4-8:0 9:2 10:3 11-29:1 30-61:0 62-74:2 75-112:3 113:0 114-132:1 133-144:3 145-149:1 150:3 151-155:1 156-161:3 162-179:1
)TABLES";

std::string runs (const std::vector<std::pair<int, int>>& pairs, char separator)
{
    std::ostringstream out;
    for (size_t i = 0; i < pairs.size();)
    {
        size_t j = i;
        const bool offsets = separator == '>';
        while (j + 1 < pairs.size() && pairs[j + 1].first == pairs[j].first + 1
               && pairs[j + 1].second == pairs[j].second + (offsets ? 1 : 0))
            ++j;
        out << ' ' << pairs[i].first;
        if (j > i)
            out << '-' << pairs[j].first;
        out << separator << pairs[i].second;
        i = j + 1;
    }
    return out.str();
}

std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        if (! line.empty())
            lines.push_back (line);
    return lines;
}

TEST (BindingTables, HoldWhatTheyHeld)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const KorvelProfilerAudioProcessor processor;
    std::string dump;
    for (const auto& [name, binder] : processor.getBindersForTesting())
    {
        std::vector<std::pair<int, int>> bound;
        for (int key = -1; key < 256; ++key)
            if (binder->isIndexBound (key))
                bound.emplace_back (key, binder->getBoundIndex (key));
        dump += name + runs (bound, '>') + "\n";
    }
    std::vector<std::pair<int, int>> sections;
    for (int slot = 0; slot < Korvel::numHostParameters; ++slot)
        sections.emplace_back (slot, processor.getParameterSection (slot));
    dump += "sections" + runs (sections, ':') + "\n";

    const auto expected = linesOf (boundTables), actual = linesOf (dump);
    ASSERT_EQ (actual.size(), expected.size()) << dump;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]);
}

// Every slot switched on, one after another: the module parameters it moves and the section
// it turns on.
constexpr const char* routes = R"ROUTES(
0:
1: guitarTuner.0
2: noiseGateA.0 noiseGateA.1 noiseGateB.0 noiseGateB.1 tracer.141 previewPlayer.16
3: tracer.1
4:
5:
6:
7:
8:
9: tracer.8
10:
11: tracer.1 tracer.20 +3
12: tracer.21
13: tracer.22
14: tracer.23
15: tracer.24
16: tracer.25
17: tracer.1 tracer.44 +3
18: tracer.45
19: tracer.46
20: tracer.47
21: tracer.1 tracer.48 +3
22: tracer.49
23: tracer.50
24: tracer.51
25: tracer.1 tracer.52 +3
26: tracer.53
27: tracer.54
28: tracer.55
29: tracer.56
30: tracer.89
31: tracer.90
32: tracer.91
33: tracer.92
34: tracer.93
35: tracer.95
36: tracer.96
37: tracer.97
38: tracer.98
39: tracer.99
40: tracer.101
41: tracer.102
42: tracer.103
43: tracer.104
44: tracer.105
45: tracer.106
46: tracer.107
47: tracer.108
48: tracer.109
49: tracer.110
50: tracer.111
51: tracer.112
52: tracer.113
53: tracer.114
54: tracer.115
55: tracer.116
56: tracer.117
57: tracer.118
58: tracer.119
59: tracer.120
60: tracer.121
61: tracer.122
62: tracer.123
63: tracer.124
64: tracer.125
65: tracer.126
66: tracer.127
67: tracer.128
68: tracer.129
69: tracer.130
70: tracer.131
71: tracer.132
72: tracer.133
73: tracer.134
74: tracer.135
75: delayPost.0 +10
76: delayPreA.1 delayPreB.1 delayPost.1
77: delayPreA.2 delayPreB.2 delayPost.2
78: delayPreA.3 delayPreB.3 delayPost.3
79: delayPreA.4 delayPreB.4 delayPost.4
80: delayPreA.6 delayPreB.6 delayPost.6
81: delayPreA.8 delayPreB.8 delayPost.8
82: delayPreA.9 delayPreB.9 delayPost.9
83: delayPreA.11 delayPreB.11 delayPost.11
84: delayPreA.12 delayPreB.12 delayPost.12
85:
86: reverbPost.0 +10
87: reverbPreA.3 reverbPreB.3 reverbPost.3
88: reverbPreA.2 reverbPreB.2 reverbPost.2
89: reverbPreA.4 reverbPreB.4 reverbPost.4
90: reverbPreA.5 reverbPreB.5 reverbPost.5
91: reverbPreA.8 reverbPreB.8 reverbPost.8
92: reverbPreA.9 reverbPreB.9 reverbPost.9
93: reverbPreA.7 reverbPreB.7 reverbPost.7
94: reverbPreA.6 reverbPreB.6 reverbPost.6
95:
96: chorusA.0 chorusB.0 +10
97: chorusA.3 chorusB.3
98: chorusA.2 chorusB.2
99: chorusA.4 chorusB.4
100: flangerA.0 flangerB.0 +10
101: flangerA.4 flangerB.4
102: flangerA.3 flangerB.3
103: flangerA.5 flangerB.5
104: flangerA.2 flangerB.2
105: flangerA.6 flangerB.6
106: phaserA.0 phaserB.0 +10
107: phaserA.3 phaserB.3
108: phaserA.2 phaserB.2
109: phaserA.4 phaserB.4
110: tremoloA.0 tremoloB.0 +10
111: tremoloA.3 tremoloB.3
112: tremoloA.2 tremoloB.2
113:
114: tracer.1 tracer.57 +3
115: tracer.58
116: tracer.1 tracer.69 +3
117: tracer.70
118: tracer.71
119: tracer.72
120: tracer.73
121: tracer.74
122: tracer.75
123: tracer.1 tracer.59 +3
124: tracer.60
125: tracer.61
126: tracer.62
127: tracer.63
128: tracer.1 tracer.64 +3
129: tracer.65
130: tracer.66
131: tracer.67
132: tracer.68
133: spaceReverb.0 +10
134: spaceReverb.2
135: spaceReverb.1
136: spaceReverb.3
137: spaceReverb.6
138: spaceReverb.23
139: spaceReverb.24
140: spaceReverb.25
141: spaceReverb.26
142: spaceReverb.19
143: spaceReverb.20
144: spaceReverb.21
145: tracer.1 tracer.15 +3
146: tracer.16
147: tracer.1 tracer.17 +3
148: tracer.18
149: tracer.19
150: delayPreA.7 delayPreB.7 delayPost.7 reverbPreA.10 reverbPreB.10 reverbPost.10 spaceReverb.27
151: tracer.1 tracer.10 +3
152: tracer.11
153: tracer.12
154: tracer.13
155: tracer.14
156: doubler.0 +10
157: doubler.1
158: doubler.2
159: doubler.3
160: doubler.4
161: doubler.5
162: tracer.1 tracer.26 +3
163: tracer.27
164: tracer.28
165: tracer.29
166: tracer.30
167: tracer.31
168: tracer.1 tracer.32 +3
169: tracer.33
170: tracer.34
171: tracer.35
172: tracer.36
173: tracer.37
174: tracer.1 tracer.38 +3
175: tracer.39
176: tracer.40
177: tracer.41
178: tracer.42
179: tracer.43
)ROUTES";

TEST (BindingTables, EverySlotReachesWhatItReached)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelProfilerAudioProcessor p;
    const std::pair<const char*, const Tavrin::ProgrammableComponent*> modules[] = {
        { "guitarTuner", &p.guitarTuner }, { "noiseGateA", &p.noiseGateA },   { "noiseGateB", &p.noiseGateB },
        { "tracer", &p.tracer },           { "delayPreA", &p.delayPreA },     { "delayPreB", &p.delayPreB },
        { "delayPost", &p.delayPost },     { "reverbPreA", &p.reverbPreA },   { "reverbPreB", &p.reverbPreB },
        { "reverbPost", &p.reverbPost },   { "spaceReverb", &p.spaceReverb }, { "doubler", &p.doubler },
        { "chorusA", &p.chorusA },         { "chorusB", &p.chorusB },         { "flangerA", &p.flangerA },
        { "flangerB", &p.flangerB },       { "phaserA", &p.phaserA },         { "phaserB", &p.phaserB },
        { "tremoloA", &p.tremoloA },       { "tremoloB", &p.tremoloB },       { "previewPlayer", &p.previewPlayer },
    };
    auto snapshot = [&modules]
    {
        std::vector<std::vector<float>> values;
        for (const auto& [name, module] : modules)
        {
            auto& v = values.emplace_back();
            for (int i = 0; i < module->getNumParameters(); ++i)
                v.push_back (module->getParameterValue (i));
        }
        return values;
    };
    auto section = [&p] (int slot) { return p.getHostParameter (slot)->getValue(); };

    std::string dump;
    for (int slot = 0; slot < Korvel::numHostParameters; ++slot)
    {
        // Both sections off, so the slot shows which one it switches on.
        for (int s : { 3, 10 })
            if (slot != 3 && slot != 10)
                p.getHostParameter (s)->setValueNotifyingHost (0.0f);
        const auto before = snapshot();
        p.getHostParameter (slot)->setValueNotifyingHost (0.7f);
        const auto after = snapshot();
        std::ostringstream line;
        line << slot << ':';
        for (size_t m = 0; m < before.size(); ++m)
            for (size_t i = 0; i < before[m].size(); ++i)
                if (before[m][i] != after[m][i])
                    line << ' ' << modules[m].first << '.' << i;
        for (int s : { 3, 10 })
            if (slot != s && section (s) >= 0.5f)
                line << " +" << s;
        dump += line.str() + "\n";
    }

    const auto expected = linesOf (routes), actual = linesOf (dump);
    ASSERT_EQ (actual.size(), expected.size()) << dump;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]);
}

} // namespace
