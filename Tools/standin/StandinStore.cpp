/*
 * Keeps four JSON documents in memory and mirrors them, with a tree of stored files, in one
 * folder. open loads the documents or, when users.json cannot be opened, builds demo data and
 * writes it out. Records and stored files are separate: writeBlob and removeBlob touch only the
 * file, so the caller changes the matching entry in storage and calls save. Reading, writing and
 * removing a stored file check its key with isValidKey before a path is built from it.
 */
#include "StandinStore.h"

#include <fstream>
#include <iterator>

#include <zlib.h>

#include "StandinPictures.h"
#include "core/io/File.h"
#include "core/io/FileOutputStream.h"

namespace KorvelStandin
{

namespace
{
// No value means the file could not be opened; a file that opens but holds nothing gives an empty
// string.
std::optional<std::string> readWhole (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    if (! in)
        return std::nullopt;
    return std::string (std::istreambuf_iterator<char> (in), {});
}

void appendBigEndian (std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (static_cast<char> ((value >> shift) & 0xff));
}

// The length counts the data alone, but the checksum covers the four type letters as well, so both
// are joined first. IEND, without data, has length 0 and still a checksum over its type.
void appendChunk (std::string& out, const char* type, const std::string& data)
{
    appendBigEndian (out, static_cast<uint32_t> (data.size()));
    std::string typed = std::string (type, 4) + data;
    out += typed;
    appendBigEndian (out, static_cast<uint32_t> (crc32 (0, reinterpret_cast<const Bytef*> (typed.data()),
                                                        static_cast<uInt> (typed.size()))));
}

const char* const seededUsers[][3] = {
    // name, user type, bio
    { "korvel_demo", "regular", "The demo account of the stand-in." },
    { "Ana Sousa", "artist", "Clean tones and big rooms." },
    { "riff/lab", "regular", "A name with a slash in it." },
    { "bassline", "regular", "Low end only." },
    { "tone_hunter", "pro", "Chasing the brown sound." },
    { "jkowalski", "regular", "" },
};

const char* const amplifiers[] = { "Plexi 1959", "AC30", "Rectifier", "JCM800", "Twin Reverb", "SVT" };
const char* const traceTypes[] = { "Amp", "Amp + Cab", "Pedal", "Amp + Pedal", "Full Rig" };
} // namespace

std::string makeAvatarPng (unsigned char red, unsigned char green, unsigned char blue)
{
    constexpr uint32_t size = 8;
    std::string raw;
    for (uint32_t y = 0; y < size; ++y)
    {
        raw.push_back (0); // no filter
        for (uint32_t x = 0; x < size; ++x)
            raw += { static_cast<char> (red), static_cast<char> (green), static_cast<char> (blue) };
    }
    // compressBound gives the worst case for the buffer; compress then overwrites packedLength
    // with the real length. Without the resize the IDAT chunk would carry trailing zero bytes.
    uLongf packedLength = compressBound (static_cast<uLong> (raw.size()));
    std::string packed (packedLength, '\0');
    compress (reinterpret_cast<Bytef*> (packed.data()), &packedLength, reinterpret_cast<const Bytef*> (raw.data()),
              static_cast<uLong> (raw.size()));
    packed.resize (packedLength);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    appendBigEndian (header, size);
    appendBigEndian (header, size);
    header += { 8, 2, 0, 0, 0 }; // 8 bits, RGB, deflate, no filter, no interlace
    appendChunk (png, "IHDR", header);
    appendChunk (png, "IDAT", packed);
    appendChunk (png, "IEND", {});
    return png;
}

bool StandinStore::open (const std::filesystem::path& folder, std::string& error)
{
    root = folder;
    std::error_code code;
    std::filesystem::create_directories (root / "storage", code);
    if (code)
    {
        error = "Cannot make the store folder " + root.string() + ": " + code.message();
        return false;
    }
    // users.json alone decides between seeding and loading; the other three files are not looked
    // at until load.
    const auto usersText = readWhole (root / "users.json");
    if (! usersText)
    {
        seed();
        if (! save())
        {
            error = "Cannot write the store in " + root.string();
            return false;
        }
        return true;
    }
    auto load = [&] (const char* name, nlohmann::json& into)
    {
        const auto text = readWhole (root / name);
        // A missing file is parsed as empty text. With exceptions switched off, bad JSON yields a
        // discarded value, which is not an object, so missing, broken and non-object files all end
        // in the same error.
        into = nlohmann::json::parse (text.value_or (""), nullptr, false);
        if (! into.is_object())
        {
            error = "The store file " + (root / name).string() + " is not a JSON object.";
            return false;
        }
        return true;
    };
    return load ("users.json", users) && load ("items.json", items) && load ("jobs.json", jobs)
           && load ("storage.json", storage);
}

bool StandinStore::writeFile (const std::filesystem::path& file, const std::string& text)
{
    Tavrin::FileOutputStream out (Tavrin::File (file.string().c_str()));
    if (! out.isOpen() || ! out.write (text.data(), static_cast<int64_t> (text.size())))
    {
        out.discard();
        return false;
    }
    return out.close().wasOk();
}

bool StandinStore::save()
{
    bool ok = writeFile (root / "users.json", users.dump (2));
    // The write stands before "&& ok" so that one failed file does not keep the later ones from
    // being written. The files are replaced one after another, so after false some can be new and
    // others old.
    ok = writeFile (root / "items.json", items.dump (2)) && ok;
    ok = writeFile (root / "jobs.json", jobs.dump (2)) && ok;
    return writeFile (root / "storage.json", storage.dump (2)) && ok;
}

// Only listed characters pass, so backslashes, colons and blanks are refused along with the dot
// segments that would lead out of the storage folder.
bool StandinStore::isValidKey (const std::string& key)
{
    if (key.empty() || key.size() > 200 || key.front() == '/' || key.back() == '/')
        return false;
    std::size_t start = 0;
    while (start <= key.size())
    {
        // In the last segment find returns npos, and the minimum turns that into the key's length.
        // For "items/12.ph" the segments end at 5 and 11; start then becomes 12, past the length
        // of 11, which ends the loop.
        const auto end = std::min (key.find ('/', start), key.size());
        const std::string segment = key.substr (start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        // The loop variable is unsigned because std::isalnum is undefined for negative char
        // values.
        for (unsigned char c : segment)
            if (! (std::isalnum (c) || c == '.' || c == '-' || c == '_'))
                return false;
        start = end + 1;
    }
    return true;
}

bool StandinStore::writeBlob (const std::string& key, const std::string& bytes)
{
    if (! isValidKey (key))
        return false;
    const auto file = root / "storage" / key;
    std::error_code code;
    std::filesystem::create_directories (file.parent_path(), code);
    return ! code && writeFile (file, bytes);
}

std::optional<std::string> StandinStore::readBlob (const std::string& key) const
{
    if (! isValidKey (key))
        return std::nullopt;
    return readWhole (root / "storage" / key);
}

void StandinStore::removeBlob (const std::string& key)
{
    // Removing a file that is not there is no error, and other failures are dropped; the entry in
    // storage stays until the caller erases it.
    std::error_code ignored;
    if (isValidKey (key))
        std::filesystem::remove (root / "storage" / key, ignored);
}

// Users for the profile pages, apart from the six above (they own no items and follow none of
// them): "quiet_one" with no follows and no picture, "dozen" with 12 followers, "crowd" with 50
// and a 4000 x 3000 picture. The followers' avatars cycle through PNG, JPEG, GIF, a truncated
// PNG, a picture the storage answers with 404, and none.
void StandinStore::seedProfileUsers()
{
    auto addUser = [this] (const std::string& name, const std::string& type, const std::string& bio,
                           const std::string& avatarKey, const std::optional<std::string>& bytes)
    {
        // The id comes from the number of users so far, so seed must have added its six first:
        // "quiet_one" gets user-7 and the first fan user-10.
        const std::string id = "user-" + std::to_string (users["users"].size() + 1);
        users["users"].push_back ({ { "id", id },
                                    { "name", name },
                                    { "account", accountTokenFor (name) },
                                    { "user_type", type },
                                    { "bio", bio },
                                    { "image", avatarKey } });
        if (avatarKey.empty())
            return;
        if (bytes)
            writeBlob (avatarKey, *bytes);
        // The entry is made even without bytes. That is how the 404 avatars come about: the key
        // has a signature, but readBlob finds no file.
        storage[avatarKey] = "seed-" + id;
    };
    addUser ("quiet_one", "regular", "", "", std::nullopt);
    addUser ("dozen", "artist", "Twelve followers, no more.", "avatars/dozen.png", makeAvatarPng (200, 60, 60));
    addUser ("crowd", "pro",
             "Fifty followers and a picture of 4000 x 3000 pixels. A description long enough to wrap over more "
             "lines than its box shows, so it scrolls: amps, cabinets, pedals, rooms and the odd bass.",
             "avatars/crowd.jpg", makeAvatarJpeg (120, 90, 200, 4000, 3000));
    for (int i = 1; i <= 50; ++i)
    {
        char name[16];
        std::snprintf (name, sizeof (name), "fan_%02d", i);
        // The first fan's name has a space, a slash and a two-byte UTF-8 letter instead of the
        // plain "fan_01".
        const std::string fan = i == 1 ? std::string ("a b/\xc3\xbc") : std::string (name);
        const auto shade = static_cast<unsigned char> (i * 5);
        const std::string key = "avatars/fan-" + std::to_string (i);
        switch (i % 6)
        {
            case 0: addUser (fan, "regular", "", key + ".png", makeAvatarPng (shade, 180, 90)); break;
            case 1: addUser (fan, "regular", "", key + ".jpg", makeAvatarJpeg (40, shade, 200)); break;
            case 2: addUser (fan, "artist", "", key + ".gif", makeAvatarGif (230, shade, 40)); break;
            case 3:
            {
                const std::string whole = makeAvatarPng (shade, 40, 160);
                addUser (fan, "regular", "", key + ".png", whole.substr (0, whole.size() / 2));
                break;
            }
            case 4: addUser (fan, "regular", "", key + ".png", std::nullopt); break;
            default: addUser (fan, "regular", "", "", std::nullopt); break;
        }
        if (i <= 12)
            users["follows"].push_back ({ fan, "dozen" });
        users["follows"].push_back ({ fan, "crowd" });
    }
}

void StandinStore::seed()
{
    users = { { "users", nlohmann::json::array() }, { "follows", nlohmann::json::array() } };
    int index = 0;
    for (const auto& user : seededUsers)
    {
        const std::string name = user[0];
        const std::string avatarKey = "avatars/user-" + std::to_string (index + 1) + ".png";
        users["users"].push_back ({ { "id", "user-" + std::to_string (index + 1) },
                                    { "name", name },
                                    { "account", accountTokenFor (name) },
                                    { "user_type", user[1] },
                                    { "bio", user[2] },
                                    { "image", avatarKey } });
        // Over the six users red climbs from 0 to 200 and blue falls from 200 to 50, so both fit a
        // byte and each avatar has its own colour.
        writeBlob (avatarKey, makeAvatarPng (static_cast<unsigned char> (40 * index), 120,
                                             static_cast<unsigned char> (200 - 30 * index)));
        // On a new store storage is still null; the first assignment by key turns it into an
        // object, which load insists on at the next open.
        storage[avatarKey] = "seed" + std::to_string (index + 1);
        ++index;
    }
    // Who follows whom: the demo user follows three, and is followed by two.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>> { { "korvel_demo", "Ana Sousa" },
                                                                                     { "korvel_demo", "riff/lab" },
                                                                                     { "korvel_demo", "tone_hunter" },
                                                                                     { "Ana Sousa", "korvel_demo" },
                                                                                     { "bassline", "korvel_demo" },
                                                                                     { "bassline", "Ana Sousa" },
                                                                                     { "tone_hunter", "Ana Sousa" } })
        users["follows"].push_back ({ from, to });
    seedProfileUsers();

    // next_id is one past the last seeded id, 70. Change it together with the loop below, or it
    // would name a seeded item.
    items = { { "next_id", 71 },
              { "items", nlohmann::json::array() },
              { "likes", nlohmann::json::array() },
              { "downloads", nlohmann::json::array() } };
    // Counts the table, not the users array, so the profile users own and like nothing. In the
    // likes loop below, item 6 is liked by all six users and item 5 by none.
    const int userCount = static_cast<int> (std::size (seededUsers));
    for (int i = 1; i <= 70; ++i)
    {
        // As 7 leaves 1 when divided by 6, this equals i % 6: item 1 goes to index 1, which is
        // user-2. The amplifier is picked by the same remainder, so all seeded items of one user
        // share one amplifier.
        const int owner = (i * 7) % userCount;
        char created[32];
        // One item every 5 hours from 2025-01-01, so "newest first" is the reverse of the ids.
        const long long hours = 5LL * i;
        // Months are taken as 28 days, which keeps the day valid in each of them. Item 70 lies at
        // 350 hours, 14 days and 14 hours, and gets "2025-01-15T14:00:00Z".
        std::snprintf (created, sizeof (created), "2025-%02lld-%02lldT%02lld:00:00Z", 1 + hours / 24 / 28,
                       1 + (hours / 24) % 28, hours % 24);
        const std::string amp = amplifiers[i % std::size (amplifiers)];
        const std::string key = "items/" + std::to_string (i) + ".ph";
        // The prime 101 spreads download_count: items 1, 2 and 3 get 37, 74 and 10, and no two of
        // the 70 are equal. entity_type and TraceType both follow i % 5, so they go together.
        items["items"].push_back ({ { "id", i },
                                    { "name", amp + " Trace " + std::to_string (i) },
                                    { "entity_type", "entity_type_" + std::to_string (i % 5) },
                                    { "product_type", "korvel" },
                                    { "owner", "user-" + std::to_string (owner + 1) },
                                    { "created_at", created },
                                    { "download_count", (i * 37) % 101 },
                                    { "file", key },
                                    { "entity_metadata",
                                      { { "TraceType", traceTypes[i % std::size (traceTypes)] },
                                        { "InstrumentType", i % 4 == 0 ? "Bass" : "Guitar" },
                                        { "GainType", i % 3 == 0 ? "High Gain" : (i % 3 == 1 ? "Clean" : "Crunch") },
                                        { "Amplifier", amp },
                                        { "Cabinet", i % 2 == 0 ? "4x12 V30" : "" },
                                        { "Microphone", i % 2 == 0 ? "SM57" : "" },
                                        { "Stomp", i % 5 == 2 ? "Tube Screamer" : "" },
                                        { "Notes", "Seeded item " + std::to_string (i) } } } });
        const std::string program = nlohmann::json ({ { "Name", amp + " Trace " + std::to_string (i) } }).dump();
        writeBlob (key, program);
        storage[key] = "seed-item-" + std::to_string (i);
        // A popularity that differs from the download order.
        for (int u = 0; u < userCount; ++u)
            if ((i + u * 3) % (2 + u) == 0)
                items["likes"].push_back ({ "user-" + std::to_string (u + 1), i });
    }
    jobs = { { "next_id", 1 }, { "jobs", nlohmann::json::object() } };
}

} // namespace KorvelStandin
