// Writes the two installed test signals of the tracer, "WhiteNoise.wav" (10 s at 44.1 kHz,
// for tone matching) and "TracerTone.wav" (180 s at 48 kHz, played through the hardware to
// trace it). Both must be the same bytes on every machine, because the tone's MD5 goes into
// every trace: all noise is integer, every oscillator is a polynomial on an integer phase,
// and nothing calls a libm transcendental. Build without FP contraction.
//
//     korvel_make_tones <output folder>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// xorshift32: the same stream everywhere.
struct Noise
{
    uint32_t state;
    explicit Noise (uint32_t seed) : state (seed != 0 ? seed : 0x9e3779b9u) {}
    uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [-1, 1).
    double uniform() noexcept { return static_cast<double> (static_cast<int32_t> (next())) / 2147483648.0; }
    // Near-Gaussian (sum of four uniforms), unit variance.
    double gaussian() noexcept { return (uniform() + uniform() + uniform() + uniform()) * 0.8660254037844386; }
};

constexpr double twoToThe32 = 4294967296.0;

// sin (2 pi x) for a phase x in [0, 1), from a 2^32 phase word: quarter-wave folding and an
// odd polynomial (Taylor to x^15 on [0, pi/2], error below 1e-12).
double sinFromPhase (uint32_t phase) noexcept
{
    const uint32_t quadrant = phase >> 30;
    double x = static_cast<double> (phase & 0x3fffffffu) / 1073741824.0; // [0, 1) of a quarter
    if (quadrant == 1 || quadrant == 3)
        x = 1.0 - x;
    const double t = x * 1.5707963267948966;
    const double t2 = t * t;
    double p = 1.0 / 1307674368000.0;
    p = p * -t2 + 1.0 / 6227020800.0;
    p = -p * t2 + 1.0 / 39916800.0;
    p = -p * t2 + 1.0 / 362880.0;
    p = -p * t2 + 1.0 / 5040.0;
    p = -p * t2 + 1.0 / 120.0;
    p = -p * t2 + 1.0 / 6.0;
    p = -p * t2 + 1.0;
    const double s = t * p;
    return quadrant >= 2 ? -s : s;
}

// e^x by halving until small, a Taylor series, and squaring back.
double expPoly (double x) noexcept
{
    int halvings = 0;
    while (x > 0.5 || x < -0.5)
    {
        x *= 0.5;
        ++halvings;
    }
    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 20; ++k)
    {
        term = term * x / k;
        sum += term;
    }
    while (halvings-- > 0)
        sum *= sum;
    return sum;
}

// ln x for x > 0: scale into [0.5, 1) by halving, then atanh's series.
double logPoly (double x) noexcept
{
    int exponent = 0;
    while (x >= 1.0)
    {
        x *= 0.5;
        ++exponent;
    }
    while (x < 0.5)
    {
        x *= 2.0;
        --exponent;
    }
    const double y = (x - 1.0) / (x + 1.0), y2 = y * y;
    double term = y, sum = 0.0;
    for (int k = 1; k < 60; k += 2)
    {
        sum += term / k;
        term *= y2;
    }
    return 2.0 * sum + exponent * 0.6931471805599453;
}

uint32_t phaseStep (double frequency, double rate) noexcept
{
    return static_cast<uint32_t> (frequency / rate * twoToThe32);
}

struct Signal
{
    double rate;
    std::vector<double> x;
    Signal (double r, double seconds) : rate (r), x (static_cast<std::size_t> (r * seconds), 0.0) {}
    std::size_t at (double seconds) const { return static_cast<std::size_t> (seconds * rate); }

    // A logarithmic sweep from f0 to f1 with 5 ms fades at both ends.
    void sweep (double start, double seconds, double f0, double f1, double amplitude)
    {
        const std::size_t n = at (seconds), begin = at (start), fade = at (0.005);
        const double ratio = expPoly (logPoly (f1 / f0) / static_cast<double> (n));
        double f = f0;
        uint32_t phase = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            double g = amplitude;
            if (i < fade)
                g *= static_cast<double> (i) / fade;
            else if (n - i < fade)
                g *= static_cast<double> (n - i) / fade;
            x[begin + i] += g * sinFromPhase (phase);
            phase += phaseStep (f, rate);
            f *= ratio;
        }
    }

    void noise (double start, double seconds, double rmsLevel, uint32_t seed)
    {
        Noise n (seed);
        const std::size_t begin = at (start), count = at (seconds);
        for (std::size_t i = 0; i < count; ++i)
            x[begin + i] += rmsLevel * n.gaussian();
    }

    // A plucked string (Karplus-Strong): a noise burst in a delay line with a damped
    // two-point average, the pluck softened by velocity.
    void pluck (double start, double frequency, double seconds, double amplitude, uint32_t seed)
    {
        const int period = static_cast<int> (rate / frequency + 0.5);
        std::vector<double> line (static_cast<std::size_t> (period));
        Noise n (seed);
        double previous = 0.0;
        for (auto& v : line)
        {
            const double u = n.uniform();
            v = 0.5 * (u + previous); // a little lowpass on the excitation
            previous = u;
        }
        const std::size_t begin = at (start), count = at (seconds);
        const double decay = 0.996;
        std::size_t p = 0;
        for (std::size_t i = 0; i < count && begin + i < x.size(); ++i)
        {
            const std::size_t q = (p + 1) % line.size();
            const double out = line[p];
            line[p] = decay * 0.5 * (line[p] + line[q]);
            p = q;
            double g = amplitude;
            if (count - i < at (0.01))
                g *= static_cast<double> (count - i) / at (0.01);
            x[begin + i] += g * out;
        }
    }
};

// Frequencies of the guitar range, E2 upward in semitones (written out, not computed).
const double semitones[] = { 82.40689, 87.30706, 92.49861, 97.99886, 103.8262, 110.0,    116.5409, 123.4708,
                             130.8128, 138.5913, 146.8324, 155.5635, 164.8138, 174.6141, 184.9972, 195.9977,
                             207.6523, 220.0,    233.0819, 246.9417, 261.6256, 277.1826, 293.6648, 311.127,
                             329.6276, 349.2282, 369.9944, 391.9954, 415.3047, 440.0,    466.1638, 493.8833,
                             523.2511, 554.3653, 587.3295, 622.254,  659.2551, 698.4565, 739.9888, 783.9909,
                             830.6094, 880.0,    932.3275, 987.7666, 1046.502, 1108.731, 1174.659, 1244.508 };
constexpr int numSemitones = static_cast<int> (sizeof (semitones) / sizeof (semitones[0]));

// Chord shapes as semitone offsets from E2 (open and barre voicings).
const std::vector<std::vector<int>> chords = {
    { 0, 7, 12, 16, 19, 24 },
    { 5, 12, 17, 21, 24 },
    { 3, 10, 15, 19, 22 },
    { 0, 7, 12, 15, 19, 24 },
    { 8, 15, 20, 24, 27 },
    { 10, 17, 22, 26, 29 },
    { 0, 7, 12 },
    { 5, 12, 17 },
    { 7, 14, 19 },
    { 3, 10, 15 },
    { 12, 19, 24, 28, 31 },
    { 2, 9, 14, 17, 21 },
    { 0, 7, 10, 16, 19 },
    { 5, 12, 15, 19, 24 },
    { 7, 14, 17, 22, 26 },
    { 0, 4, 7, 12, 16, 19 },
    { 9, 16, 21, 25, 28 },
    { 1, 8, 13, 17, 20 },
    { 4, 11, 16, 19, 23 },
    { 6, 13, 18, 22, 25 },
    { 0, 5, 10, 15, 19, 24 },
};

void strum (Signal& s, double start, const std::vector<int>& chord, double seconds, double amplitude, uint32_t seed)
{
    for (std::size_t k = 0; k < chord.size(); ++k)
        s.pluck (start + 0.012 * static_cast<double> (k), semitones[chord[k] % numSemitones], seconds, amplitude / 2.0,
                 seed + static_cast<uint32_t> (k) * 7919u);
}

// 24-bit mono PCM WAV.
bool writeWav (const std::string& path, const Signal& s)
{
    const uint32_t frames = static_cast<uint32_t> (s.x.size());
    const uint32_t dataBytes = frames * 3, rate = static_cast<uint32_t> (s.rate);
    std::vector<unsigned char> b;
    auto u32 = [&] (uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back (static_cast<unsigned char> (v >> (8 * i)));
    };
    auto u16 = [&] (uint32_t v)
    {
        b.push_back (static_cast<unsigned char> (v));
        b.push_back (static_cast<unsigned char> (v >> 8));
    };
    auto tag = [&] (const char* t) { b.insert (b.end(), t, t + 4); };
    tag ("RIFF");
    u32 (36 + dataBytes);
    tag ("WAVE");
    tag ("fmt ");
    u32 (16);
    u16 (1);
    u16 (1);
    u32 (rate);
    u32 (rate * 3);
    u16 (3);
    u16 (24);
    tag ("data");
    u32 (dataBytes);
    for (double v : s.x)
    {
        double scaled = v * 8388608.0;
        scaled = scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5; // round half away from zero
        int32_t q = static_cast<int32_t> (scaled < -8388608.0 ? -8388608.0 : (scaled > 8388607.0 ? 8388607.0 : scaled));
        const uint32_t w = static_cast<uint32_t> (q);
        b.push_back (static_cast<unsigned char> (w));
        b.push_back (static_cast<unsigned char> (w >> 8));
        b.push_back (static_cast<unsigned char> (w >> 16));
    }
    const std::string temporary = path + ".part";
    FILE* f = std::fopen (temporary.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite (b.data(), 1, b.size(), f) == b.size();
    if (std::fclose (f) != 0 || ! ok)
    {
        std::remove (temporary.c_str());
        return false;
    }
    return std::rename (temporary.c_str(), path.c_str()) == 0;
}

Signal whiteNoise()
{
    Signal s (44100.0, 10.0);
    s.noise (0.0, 10.0, 0.2, 0x5eed1234u);
    return s;
}

// The tracing tone, 180 s. Times in seconds:
//   0 - 0.5      silence (the noise window of the tracing-audio preparation)
//   0.5          a one-sample impulse (the onset the alignment looks for), then silence
//   1 - 31       three logarithmic sweeps 20 Hz - 20 kHz at -24, -12 and -3 dBFS
//   31 - 51      noise bursts from -48 to -12 dB RMS
//   51 - 111     plucked single notes over the guitar range at three strengths
//   111 - 153    strummed chords
//   153 - 162    white noise at -14 dB RMS (fractions 0.85 to 0.9: the cabinet-matching region)
//   162 - 163    silence
//   163 - 180    the validation section: notes, chords, a sweep and noise, with other seeds
Signal tracerTone()
{
    Signal s (48000.0, 180.0);
    s.x[s.at (0.5)] = 0.9;
    const double sweepLevels[3] = { 0.0630957, 0.2511886, 0.7079458 };
    for (int i = 0; i < 3; ++i)
        s.sweep (1.0 + 10.0 * i, 9.5, 20.0, 20000.0, sweepLevels[i]);
    const double burstLevels[10] = { 0.0039811, 0.0063096, 0.01, 0.0158489, 0.0251189,
                                     0.0398107, 0.0630957, 0.1,  0.1584893, 0.2511886 };
    for (int i = 0; i < 10; ++i)
        s.noise (31.0 + 2.0 * i, 1.5, burstLevels[i], 1000u + static_cast<uint32_t> (i));
    const double strengths[3] = { 0.25, 0.5, 0.9 };
    for (int i = 0; i < 60; ++i)
        s.pluck (51.0 + i, semitones[(i * 7) % 37], 0.98, strengths[i % 3], 2000u + static_cast<uint32_t> (i));
    for (std::size_t i = 0; i < chords.size(); ++i)
        strum (s, 111.0 + 2.0 * static_cast<double> (i), chords[i], 1.98, strengths[(i + 1) % 3],
               3000u + static_cast<uint32_t> (i) * 31u);
    s.noise (153.0, 9.0, 0.2, 0xcab1e7u);

    for (int i = 0; i < 6; ++i)
        s.pluck (163.0 + 0.75 * i, semitones[(i * 5 + 3) % 41], 0.74, strengths[(i + 2) % 3],
                 4000u + static_cast<uint32_t> (i));
    for (int i = 0; i < 4; ++i)
        strum (s, 167.5 + 1.5 * i, chords[(static_cast<std::size_t> (i) * 5 + 2) % chords.size()], 1.48,
               strengths[i % 3], 5000u + static_cast<uint32_t> (i));
    s.sweep (173.5, 4.0, 40.0, 16000.0, 0.3548134);
    s.noise (178.0, 1.5, 0.1, 0xf00du);
    return s;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: korvel_make_tones <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (! writeWav (folder + "/WhiteNoise.wav", whiteNoise()) || ! writeWav (folder + "/TracerTone.wav", tracerTone()))
    {
        std::fprintf (stderr, "korvel_make_tones: cannot write to %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
