/*
 * Renders a cabinet model over a grid of microphone places and packs the results into one archive.
 * writeCabinetPack checks the settings, describes them in a JSON entry, turns each grid position
 * into a WAV image and adds a microphone filter designed here. makeStoredZip joins the entries in
 * memory, and the bytes reach the destination in a single write. The byte helpers append to a
 * growing vector, so the order of the calls is the file layout.
 */
#include "cabinet/model/CabinetPack.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cabinet/convolver/MinimumPhase.h"
#include "cabinet/model/CabinetModel.h"
#include "core/io/FileOutputStream.h"
#include "dsp/fft/FFTWRealTransform.h"

namespace Tavrin
{

namespace
{
// Low byte first on any host, as WAV and zip need: 0x1234 appends 34, then 12. The cast drops the
// bits above 16.
void put16 (std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back (static_cast<uint8_t> (v));
    b.push_back (static_cast<uint8_t> (v >> 8));
}

void put32 (std::vector<uint8_t>& b, uint32_t v)
{
    put16 (b, v & 0xffff);
    put16 (b, v >> 16);
}

void putText (std::vector<uint8_t>& b, const char* text) { b.insert (b.end(), text, text + std::strlen (text)); }

// The table is built on the first call, and each data byte then costs one look-up. The starting
// value and the final inversion belong to the CRC that zip readers check; empty data gives 0.
uint32_t crc32Of (const std::vector<uint8_t>& data)
{
    static const auto table = []
    {
        std::vector<uint32_t> t (256);
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xffffffffu;
    for (uint8_t byte : data)
        c = table[(c ^ byte) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// The response of a dynamic microphone on a guitar cabinet: a bass roll-off and the
// presence rise, minimum phase.
std::vector<float> microphoneFilter (int length, float rate)
{
    // At least twice the filter's length, so the response has room to decay before it wraps round
    // into the samples that are kept.
    const int n = std::max (4096, 2 * length);
    std::vector<double> re (static_cast<std::size_t> (n / 2 + 1)), im (re.size(), 0.0);
    for (std::size_t k = 0; k < re.size(); ++k)
    {
        // The floor of 1 Hz keeps the logarithms finite at bin zero.
        const double f = std::max (1.0, static_cast<double> (k) * rate / n);
        const double low = (f / 60.0) * (f / 60.0);
        // A second-order slope: about -3 dB at 60 Hz and -12 dB at 30 Hz.
        double db = 10.0 * std::log10 (low * low / (1.0 + low * low));
        const double octaves = std::log2 (f / 5500.0);
        // The rise is 4 dB at 5.5 kHz and about 0.5 dB an octave to either side.
        db += 4.0 * std::exp (-octaves * octaves * 2.0);
        db -= 6.0 * std::max (0.0, std::log2 (f / 12000.0));
        re[k] = std::pow (10.0, db / 20.0);
    }
    makeMinimumPhaseSpectrum (re.data(), im.data(), n, 100.0);
    FFTWRealTransform<double> fft;
    fft.init (static_cast<std::size_t> (n));
    std::vector<double> h (static_cast<std::size_t> (n));
    inverseFromSplit (fft, h.data(), re.data(), im.data(), 1.0 / n);
    std::vector<float> out (static_cast<std::size_t> (length));
    // The last eighth fades along a half cosine, so the cut leaves no step. With 2048 samples the
    // fade starts at 1792 with gain 1 and passes 0.5 at 1920.
    const int fade = std::max (1, length / 8);
    for (int i = 0; i < length; ++i)
    {
        const double g =
            i < length - fade ? 1.0 : 0.5 * (1.0 + std::cos (3.141592653589793 * (i - (length - fade)) / fade));
        out[i] = static_cast<float> (h[i] * g);
    }
    return out;
}

std::string number (double v)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.6g", v);
    return text;
}
} // namespace

std::vector<uint8_t> makeFloatWav (const float* samples, int count, int sampleRate)
{
    std::vector<uint8_t> b;
    const uint32_t dataBytes = static_cast<uint32_t> (count) * 4u;
    putText (b, "RIFF");
    // The RIFF size leaves out its own 8 leading bytes: 4 samples make 16 data bytes, a size of 52
    // and a file of 60.
    put32 (b, 36 + dataBytes);
    putText (b, "WAVEfmt ");
    put32 (b, 16);
    put16 (b, 3); // IEEE float
    put16 (b, 1);
    put32 (b, static_cast<uint32_t> (sampleRate));
    put32 (b, static_cast<uint32_t> (sampleRate) * 4u);
    put16 (b, 4);
    put16 (b, 32);
    putText (b, "data");
    put32 (b, dataBytes);
    for (int i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, samples + i, 4);
        put32 (b, bits);
    }
    return b;
}

// The angle is ignored at the centre, where every angle is the same place. Elsewhere (1, 1, 2, 0)
// gives P_Z02_AL01_W00.wav.
std::string cabinetPackFileName (int r, int a, int z, int w)
{
    char name[64];
    const char side = r == 0 ? 'C' : (a == 0 ? 'R' : 'L');
    std::snprintf (name, sizeof (name), "P_Z%02d_A%c%02d_W%02d.wav", z, side, r, w);
    return name;
}

// Each entry gets a local header with its data in zip and a central header in directory, which is
// appended after the last entry. Readers find the directory through the record at the end.
std::vector<uint8_t> makeStoredZip (const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    std::vector<uint8_t> zip, directory;
    const uint32_t dosTime = 0, dosDate = (44u << 9) | (1u << 5) | 1u; // 2024-01-01
    for (const auto& entry : entries)
    {
        // Plain references: clang 14 cannot capture a structured binding in the lambda below.
        const std::string& name = entry.first;
        const std::vector<uint8_t>& data = entry.second;
        // Taken before the local header is appended, because the central header must point at that
        // header's first byte.
        const uint32_t offset = static_cast<uint32_t> (zip.size());
        const uint32_t crc = crc32Of (data);
        const uint32_t size = static_cast<uint32_t> (data.size());
        auto header = [&] (std::vector<uint8_t>& b, bool central)
        {
            put32 (b, central ? 0x02014b50u : 0x04034b50u);
            if (central)
                put16 (b, 20);
            put16 (b, 20);
            put16 (b, 0);
            put16 (b, 0); // stored
            put16 (b, dosTime);
            put16 (b, dosDate);
            put32 (b, crc);
            put32 (b, size);
            put32 (b, size);
            put16 (b, static_cast<uint32_t> (name.size()));
            put16 (b, 0);
            if (central)
            {
                put16 (b, 0);
                put16 (b, 0);
                put16 (b, 0);
                put32 (b, 0);
                put32 (b, offset);
            }
            putText (b, name.c_str());
        };
        header (zip, false);
        zip.insert (zip.end(), data.begin(), data.end());
        header (directory, true);
    }
    // Read before the insert, while the end of zip is still where the directory will start.
    const uint32_t directoryOffset = static_cast<uint32_t> (zip.size());
    zip.insert (zip.end(), directory.begin(), directory.end());
    put32 (zip, 0x06054b50u);
    put16 (zip, 0);
    put16 (zip, 0);
    put16 (zip, static_cast<uint32_t> (entries.size()));
    put16 (zip, static_cast<uint32_t> (entries.size()));
    put32 (zip, static_cast<uint32_t> (directory.size()));
    put32 (zip, directoryOffset);
    put16 (zip, 0);
    return zip;
}

Result writeCabinetPack (const File& destination, const CabinetPackSettings& s)
{
    // At least two steps of radius, Z and W keep the divisors below above zero, and 99 keeps their
    // indices to two digits in the names. The negated comparison also rejects a NaN rate.
    if (s.numRadii < 2 || s.numAngles < 1 || s.numAngles > 2 || s.numZ < 2 || s.numW < 2 || s.irLength < 64
        || s.numZ > 99 || s.numW > 99 || s.numRadii > 99 || ! (s.sampleRate >= 8000.0f))
        return Result::fail ("Unsupported cabinet pack shape");

    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    std::string config =
        "{\"IRs\":{\"nc\":" + std::to_string (s.numRadii) + ",\"na\":" + std::to_string (s.numAngles) + ",\"nd\":"
        + std::to_string (s.numZ) + ",\"nr\":" + std::to_string (s.numW) + ",\"ns\":" + std::to_string (s.irLength)
        + ",\"sr\":" + number (s.sampleRate) + "},\"Load\":{\"model\":\"Korvel cabinet model\"},\"Render\":{\"sdd\":"
        + (s.distanceDelay ? "true" : "false") + ",\"zmin\":" + number (s.zMin) + ",\"zmax\":" + number (s.zMax)
        + ",\"rgl\":" + number (s.radiusLevelSlope) + ",\"zgl\":" + number (s.zLevelSlope)
        + ",\"wgl\":" + number (s.wLevelSlope) + ",\"ggv\":" + number (s.levelOffset) + "}}";
    entries.emplace_back ("Config.json", std::vector<uint8_t> (config.begin(), config.end()));

    const CabinetModel model (s.sampleRate);
    const int rate = static_cast<int> (s.sampleRate);
    // The centre takes one angle, so the default shape gives 12 responses there and 3 * 2 * 12 =
    // 72 around it, 84 in all.
    for (int r = 0; r < s.numRadii; ++r)
        for (int a = 0; a < (r == 0 ? 1 : s.numAngles); ++a)
            for (int z = 0; z < s.numZ; ++z)
                for (int w = 0; w < s.numW; ++w)
                {
                    CabinetMicPosition p;
                    // Radius, Z and W run from 0 to 1 with both ends included. The angle divides
                    // by the full count because a turn closes on itself: two angles lie at 0 and
                    // 0.5.
                    p.radius = static_cast<float> (r) / (s.numRadii - 1);
                    p.angle = static_cast<float> (a) / s.numAngles;
                    p.z = static_cast<float> (z) / (s.numZ - 1);
                    p.w = static_cast<float> (w) / (s.numW - 1);
                    const auto ir = model.impulseResponse (p, s.irLength);
                    entries.emplace_back (cabinetPackFileName (r, a, z, w), makeFloatWav (ir.data(), s.irLength, rate));
                }
    const auto filter = microphoneFilter (s.irLength, s.sampleRate);
    entries.emplace_back ("Filter.wav", makeFloatWav (filter.data(), s.irLength, rate));

    const auto zip = makeStoredZip (entries);
    if (Result r = destination.getParentDirectory().createDirectory(); r.failed())
        return r;
    FileOutputStream stream (destination);
    if (! stream.isOpen() || ! stream.write (zip.data(), static_cast<int64_t> (zip.size())))
    {
        stream.discard();
        return Result::fail ("Cannot write " + destination.getFullPathName());
    }
    // A failure while finishing the file still has to reach the caller, so the result of close is
    // returned.
    return stream.close();
}

} // namespace Tavrin
