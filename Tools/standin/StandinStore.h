#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace KorvelStandin
{

// The stand-in's records on disk: "users.json", "items.json", "jobs.json" and the stored files
// below "storage/", each replaced whole through a temporary and a rename. Not thread-safe: the
// service holds its own lock around every use.
class StandinStore
{
public:
    // Reads the folder (making it when missing); an empty folder is seeded.
    bool open (const std::filesystem::path& folder, std::string& error);

    nlohmann::json users;   // {"users": [...], "follows": [[follower, followee] ...]}
    nlohmann::json items;   // {"next_id": n, "items": [...], "likes": [[user, id]], "downloads": [[user, id]]}
    nlohmann::json jobs;    // {"next_id": n, "jobs": {id: job}}
    nlohmann::json storage; // {key: signature}

    // Writes the four record files; false when one could not be written (the old one stays).
    bool save();

    // Stored files, by a key of plain segments ("items/12.ph"); keys with "..", empty segments or
    // other characters are refused.
    static bool isValidKey (const std::string& key);
    bool writeBlob (const std::string& key, const std::string& bytes);
    std::optional<std::string> readBlob (const std::string& key) const;
    void removeBlob (const std::string& key);
    // Where a stored file lies on disk (for the trainer, which reads it there).
    std::filesystem::path blobPath (const std::string& key) const { return root / "storage" / key; }

    // The seeded accounts: the maker-account token of each seeded user is "account-" + name.
    static std::string accountTokenFor (const std::string& userName) { return "account-" + userName; }

private:
    void seed();
    void seedProfileUsers();
    static bool writeFile (const std::filesystem::path& file, const std::string& text);

    std::filesystem::path root;
};

// A small valid PNG of one colour, for the seeded avatars.
std::string makeAvatarPng (unsigned char red, unsigned char green, unsigned char blue);

} // namespace KorvelStandin
