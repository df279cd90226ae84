#include "neural_tracer/training/KorvelCabinetV2.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/containers/HeapBlock.h"
#include "core/io/MemoryOutputStream.h"
#include "core/text/JSON.h"
#include "core/text/Variant.h"
#include "core/zip/ZipFile.h"

namespace Tavrin
{

namespace
{
bool hasMember (const Variant& object, const char* name)
{
    if (const auto* members = object.getObject())
        for (int i = 0; i < members->size(); ++i)
            if ((*members)[i].name.equals (String (name)))
                return true;
    return false;
}

// A count: absent reads 0; present, it must be an integer.
bool readCount (const Variant& irs, const char* name, int32_t& value)
{
    const Variant& v = irs.getProperty (name);
    value = v.getInt (0);
    return v.isNull() || v.isInt();
}

float readNumber (const Variant& v) noexcept
{
    if (v.isInt())
        return static_cast<float> (v.getInt());
    if (v.isDouble())
        return static_cast<float> (v.getDouble());
    return 0.0f;
}

bool extract (ZipFile& pack, const ZipFile::Entry* entry, HeapBlock<char>& block, int64_t& size)
{
    MemoryOutputStream stream (block);
    if (pack.extractEntry (entry, stream).failed())
        return false;
    size = stream.getPosition();
    return true;
}

// The position fields of a grid IR name reach character 13.
constexpr int shortestIRName = 14;
} // namespace

KorvelCabinetV2::KorvelCabinetV2() { status.message = "Not initialized"; }

KorvelCabinetV2::~KorvelCabinetV2()
{
    irHandler.reset(); // the grid first: it points into the files' samples
    irFiles.clear();
}

Result KorvelCabinetV2::fail (const char* message)
{
    status = Result::fail (message);
    status.code = 0;
    return status;
}

int32_t KorvelCabinetV2::parseIndex (const char* p) noexcept
{
    int i = 0;
    while (i < 2 && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r' || p[i] == '\f' || p[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < 2 && (p[i] == '+' || p[i] == '-'))
        negative = p[i++] == '-';
    int32_t value = 0;
    bool digits = false;
    for (; i < 2 && p[i] >= '0' && p[i] <= '9'; ++i)
    {
        value = value * 10 + (p[i] - '0');
        digits = true;
    }
    return digits ? (negative ? -value : value) : 0;
}

Result KorvelCabinetV2::loadPack (ZipFile& pack)
{
    const ZipFile::Entry* configEntry = pack.getEntry (String ("Config.json"));
    if (configEntry == nullptr)
        return fail ("Error retrieving Cabinet config file, content may be corrupted");

    HeapBlock<char> configBytes;
    int64_t configSize = 0;
    if (! extract (pack, configEntry, configBytes, configSize))
        return fail ("Error reading cabinet file");

    Variant config;
    if (configSize <= 0 || JSON::parseDocument (configBytes.getData(), configSize, config).failed()
        || ! config.isObject())
        return fail ("Error parsing Cabinet config file");

    if (! hasMember (config, "IRs") || ! hasMember (config, "Load") || ! hasMember (config, "Render"))
        return fail ("Cabinet config file is missing mandatory data");

    const Variant& irs = config.getProperty ("IRs");
    const Variant& render = config.getProperty ("Render");
    if (! irs.isObject() || ! render.isObject())
        return fail ("Cabinet config file holds invalid data");

    int32_t nc = 0, na = 0, nd = 0, nr = 0, ns = 0;
    if (! readCount (irs, "nc", nc) || ! readCount (irs, "na", na) || ! readCount (irs, "nd", nd)
        || ! readCount (irs, "nr", nr) || ! readCount (irs, "ns", ns))
        return fail ("Cabinet config file holds invalid data");
    const float sr = readNumber (irs.getProperty ("sr"));

    // Bounds before anything is sized by them: the product of four int32 counts overflows.
    for (int32_t count : { nc, na, nd, nr })
        if (count < 1 || count > maxCount)
            return fail ("Cabinet config file has an invalid IR grid size");
    const int64_t slots = int64_t (nc) * na * nd * nr;
    if (slots > maxSlots)
        return fail ("Cabinet config file has an invalid IR grid size");
    if (ns < 1 || ns > maxIRLength)
        return fail ("Cabinet config file has an invalid IR length");
    if (! (sr >= 8000.0f && sr <= 768000.0f))
        return fail ("Cabinet config file has an invalid IR sample rate");

    irHandler = std::make_unique<Grid> (nc, na, nd, nr, ns, sr);

    const bool distanceDelay = render.getProperty ("sdd").getBool (false);
    const float zMin = readNumber (render.getProperty ("zmin"));
    const float zMax = readNumber (render.getProperty ("zmax"));
    const float rgl = readNumber (render.getProperty ("rgl"));
    const float zgl = readNumber (render.getProperty ("zgl"));
    const float wgl = readNumber (render.getProperty ("wgl"));
    const float ggv = readNumber (render.getProperty ("ggv"));
    // Levels in dB and distances in metres a cabinet can have: no slope beyond 96 dB, no point
    // of the grid lifted beyond +24 dB, distances from 0 to 100 m.
    {
        bool sane = true;
        for (float slope : { rgl, zgl, wgl, ggv })
            sane = sane && std::isfinite (slope) && std::abs (slope) <= maxLevelDb;
        const float highest = ggv - std::min (rgl, 0.0f) - std::min (zgl, 0.0f) - std::min (wgl, 0.0f);
        sane = sane && highest <= maxGainDb;
        for (float distance : { zMin, zMax })
            sane = sane && distance >= 0.0f && distance <= maxDistance;
        if (! sane)
            return fail ("Cabinet config file holds render levels or distances out of range");
    }

    // The IRs' bytes together: a few times the pack's own size, whatever its entries claim, so
    // a small pack cannot make us decode gigabytes of samples before it is refused.
    int64_t irBytesLeft = std::min<int64_t> (maxIRBytes, 8 * pack.getArchiveSize() + (1 << 20));

    // Decodes one entry into a new file of this cabinet; the IR's samples, or null when the
    // file holds none. Fails (with the message) when it cannot be extracted or decoded, or
    // is shorter than the pack's IR length.
    auto decode = [&] (const ZipFile::Entry* entry, const char* extractError, const char* decodeError,
                       const float*& samples) -> bool
    {
        if (entry->uncompressedSize > irBytesLeft)
        {
            (void)fail ("The cabinet's IRs are larger than its pack allows, data may be corrupted");
            return false;
        }
        irBytesLeft -= entry->uncompressedSize;
        HeapBlock<char> bytes;
        int64_t size = 0;
        if (! extract (pack, entry, bytes, size))
        {
            (void)fail (extractError); // the status keeps the message
            return false;
        }
        irFiles.push_back (std::make_unique<AudioFile>());
        AudioFile& file = *irFiles.back();
        if (size <= 0 || size > int64_t (UINT32_MAX)
            || readAudioFileFromMemory (file, bytes.getData(), static_cast<uint32_t> (size)) != audioFileOk)
        {
            (void)fail (decodeError);
            return false;
        }
        samples = file.frames > 0 ? file.getChannel (0) : nullptr;
        // Samples the convolution would turn into infinities (or worse) are no IR.
        for (uint32_t i = 0; samples != nullptr && i < file.frames; ++i)
            if (! (std::abs (samples[i]) <= maxSample))
            {
                (void)fail ("IR holds samples that are not finite or far out of range, data may be corrupted");
                return false;
            }
        if (samples != nullptr && file.frames < static_cast<uint32_t> (ns))
        {
            (void)fail ("IR is shorter than the cabinet's IR length, data may be corrupted");
            return false;
        }
        return true;
    };

    for (int i = 0; i < pack.getNumEntries(); ++i)
    {
        const ZipFile::Entry* entry = pack.getEntry (i);
        const String& name = entry->name;
        if (name.equals (String ("Filter.wav")))
        {
            const float* samples = nullptr;
            if (! decode (entry, "Error extracting Filter.wav IR, data may be corrupted",
                          "Error loading Filter.wav IR, data may be corrupted", samples))
                return status;
            irHandler->filterIR = samples;
        }
        else if (name.startsWith (String ("P")) && name.endsWith (String (".wav")))
        {
            const char* text = name.toRawUTF8();
            if (entry->nameHasNul || std::strlen (text) < shortestIRName + 4)
                return fail ("Invalid IR file name, content may be corrupted");
            const int z = parseIndex (text + 3);
            const int r = parseIndex (text + 8);
            const int w = parseIndex (text + 12);
            const int a = (text[7] == 'C' || text[7] == 'R') ? 0 : 1;
            if (r < 0 || r >= nc || z < 0 || z >= nd || w < 0 || w >= nr || (r > 0 && a >= na))
                return fail ("IR file position is outside the cabinet grid, content may be corrupted");

            const float* samples = nullptr;
            if (! decode (entry, "Error extracting IR, data may be corrupted",
                          "Error loading IR, data may be corrupted", samples))
                return status;
            if (r == 0)
                for (int angle = 0; angle < na; ++angle)
                    irHandler->slot (0, angle, z, w) = samples;
            else
                irHandler->slot (r, a, z, w) = samples;
        }
    }

    irHandler->distanceDelay = distanceDelay;
    irHandler->zMin = zMin;
    irHandler->zMax = zMax;
    irHandler->radiusLevelSlope = rgl;
    irHandler->zLevelSlope = zgl;
    irHandler->wLevelSlope = wgl;
    irHandler->levelOffset = ggv;

    // What the grid engine itself needs (every slot filled, at least two points per axis).
    if (Result playable = irHandler->validate(); playable.failed())
    {
        status = Result::fail (String ("Cabinet pack cannot be played: ") + playable.getMessage());
        status.code = 0;
        return status;
    }
    return status;
}

} // namespace Tavrin
