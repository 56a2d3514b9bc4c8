/*
 * Builds the list of releases from the published JSON catalogue and the database files in the
 * local folder, and finds stored files by name ignoring case. load() fetches the catalogue, reads
 * the folder once into a LocalListing, walks the catalogue to put one record per release (marked
 * local when the listing holds its file), then adds the local .sqlite files the map does not have
 * yet. A failed request or a bad catalogue only drops the catalogue rows. A folder that cannot be
 * made raises IOException from requireLocalFolder and gives an empty result everywhere else.
 */
#include "app/ReleaseCatalogue.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <system_error>

#include "toolkit/FileSystem.h"
#include "toolkit/HttpClient.h"
#include "toolkit/JSONItem.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/Text.h"

namespace tsd {

namespace {
// The value under `key` as text, or an empty string when the object has no such key.
std::string valueText(const JSONItem& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? std::string() : jsonText(*it);
}

// An ISO 8601 calendar date in local time, as dates are shown in the list.
std::string sqlDate(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    // Sixteen bytes hold the ten characters of a date such as 2024-03-07 and the terminator.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

void ensureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return;
    std::filesystem::create_directories(folder, ec);  // a new user may lack ~/.local/share too
    // Success is judged by the folder being there, not by ec, so a folder that appeared in between
    // still counts.
    if (std::filesystem::is_directory(folder))
        return;
    // With no error code reported, the path is taken to be held by something other than a folder,
    // and EEXIST is the code given.
    throw IOException("The folder " + folder.string() + " could not be created: " +
                          (ec ? ec.message() : std::string("a file of that name is in the way")) +
                          ".",
                      ec ? ec.value() : EEXIST);
}

bool isRegularFile(const std::filesystem::path& path) {
    // The error-code overload answers false for a missing or unreadable path instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}
}  // namespace

ReleaseCatalogue::LocalListing::LocalListing(std::vector<Entry> entries)
    : entries_(std::move(entries)) {
    // Directory order is arbitrary; name order keeps the list stable between runs.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        // Sorted by folded name, the same key holds() uses, so order and lookup agree on which
        // names are the same.
        return Text::fold(a.name) < Text::fold(b.name);
    });
    // stored_ turns each catalogue release's check into one hash lookup; entries_ keeps every
    // entry, folders too, for scanLocalFolder.
    for (const auto& entry : entries_) {
        if (entry.regular)
            stored_.insert(Text::fold(entry.name));
    }
}

bool ReleaseCatalogue::LocalListing::holds(const std::string& name) const {
    return stored_.count(Text::fold(name)) > 0;
}

ReleaseCatalogue::ReleaseCatalogue(std::filesystem::path bundleFolder, std::string catalogueUrl,
                                   HttpOptions options)
    : bundleFolder_(std::move(bundleFolder)),
      catalogueUrl_(std::move(catalogueUrl)),
      options_(std::move(options)) {}

// A slash or an embedded NUL could reach outside the folder or cut the path short, and "." and
// ".." name the folder itself or its parent.
bool ReleaseCatalogue::isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::filesystem::path ReleaseCatalogue::requireLocalFolder() const {
    // The bundle folder is made first so that a failure there is reported with that folder's name.
    ensureFolder(bundleFolder_);
    const auto folder = localFolder();
    ensureFolder(folder);
    return folder;
}

std::optional<std::filesystem::path> ReleaseCatalogue::formLocalFolder() const {
    // An IOException becomes none, for callers that treat a folder they cannot make as holding
    // nothing.
    try {
        return requireLocalFolder();
    } catch (const IOException&) {
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> ReleaseCatalogue::getLocalPath(const std::string& name) const {
    if (!isPlainFileName(name))
        return std::nullopt;
    auto folder = formLocalFolder();
    if (!folder)
        return std::nullopt;
    // The exact name is tried first, sparing a directory scan in the usual case.
    const auto exact = *folder / name;
    if (isRegularFile(exact))
        return exact;
    // File names compare ignoring case, as every name in the program does, so a stored
    // "Suite.sqlite" is the file of a release named "suite.sqlite".
    std::error_code ec;
    // A read error ends the scan quietly and the exact path is the answer.
    for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (Text::equals(it->path().filename().string(), name) && isRegularFile(it->path()))
            return it->path();
    }
    // Nothing matched: the exact path comes back with no file behind it, the place a new file of
    // this name would go.
    return exact;
}

bool ReleaseCatalogue::localFileExists(const std::string& name) const {
    // getLocalPath can answer a path where no file exists, hence the second check.
    const auto path = getLocalPath(name);
    return path && isRegularFile(*path);
}

ReleaseCatalogue::LocalListing ReleaseCatalogue::listLocalFolder() const {
    std::vector<LocalListing::Entry> entries;
    // A folder that cannot be made gives an empty listing, not an error.
    if (auto folder = formLocalFolder()) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            // A failed stat marks the entry as not regular instead of ending the listing.
            std::error_code statError;
            entries.push_back(
                {it->path(), it->path().filename().string(), it->is_regular_file(statError)});
        }
    }
    return LocalListing(std::move(entries));
}

std::vector<ReleaseRecord> ReleaseCatalogue::load() const {
    ReleaseMap map;
    HttpResponse response;
    try {
        response = HttpClient::get(catalogueUrl_, options_);
    } catch (const NetworkException&) {
        // Without the catalogue the local databases are still worth listing.
    }
    const LocalListing local = listLocalFolder();
    // Only a 200 answer with a body is walked; any other answer, or none, leaves out the catalogue
    // rows.
    if (response.status == 200 && !response.body.empty())
        walkCatalogue(response.body, local, map);
    // Local files come after the catalogue rows; scanLocalFolder skips names the map already has,
    // so a downloaded release is not listed twice.
    scanLocalFolder(local, map);
    return map.take();
}

void ReleaseCatalogue::walkCatalogue(const std::string& body, const LocalListing& local,
                                     ReleaseMap& map) const {
    // A catalogue that is not JSON, or nests absurdly deep, lists nothing.
    const std::optional<JSONItem> parsed = tryParseJSON(body);
    // The catalogue must be an array of products; anything else lists nothing.
    if (!parsed || !parsed->is_array())
        return;
    const JSONItem& document = *parsed;
    // Entries of the wrong shape are passed over; the rest of the catalogue still counts.
    for (const auto& product : document) {
        if (!product.is_object())
            continue;
        auto versions = product.find("versions");
        if (versions == product.end() || !versions->is_array())
            continue;
        // A product with no name gives its releases an empty name.
        const std::string productName = valueText(product, "name");
        for (const auto& release : *versions) {
            if (!release.is_object())
                continue;
            ReleaseRecord record;
            record.name = productName;
            record.number = valueText(release, "number");
            record.date = valueText(release, "date");
            record.filename = valueText(release, "filename");
            record.url = valueText(release, "url");
            // A file name that could reach outside the local folder gives no row.
            if (!isPlainFileName(record.filename))
                continue;
            // Local or remote is decided by the listing read once in load(), not by a file check
            // per release.
            record.location =
                local.holds(record.filename) ? ReleaseRecord::kLocal : ReleaseRecord::kRemote;
            map.put(std::move(record));
        }
    }
}

void ReleaseCatalogue::scanLocalFolder(const LocalListing& local, ReleaseMap& map) const {
    for (const auto& entry : local.entries()) {
        const std::string& name = entry.name;
        if (!entry.regular)
            continue;  // folders, special files and broken links are no databases
        // Names starting with "." or "_" are passed over, e.g. ".suite.sqlite".
        if (name.starts_with('.') || name.starts_with('_'))
            continue;
        // The extension is what follows the last dot, compared ignoring case: "a.b.SQLite" passes,
        // "a.sqlite.tmp" and "sqlite" do not.
        const auto dot = name.rfind('.');
        if (dot == std::string::npos || !Text::equals(name.substr(dot + 1), "sqlite"))
            continue;
        if (map.has(name))
            continue;
        ReleaseRecord record;
        // A local-only database is named by its file name and has no number or url.
        record.name = name;
        const auto created = FileSystem::creationTime(entry.path);
        // Where the creation time is unknown the date stays empty.
        record.date = created ? sqlDate(*created) : std::string();
        record.location = ReleaseRecord::kLocal;
        record.filename = name;
        map.put(std::move(record));
    }
}

}  // namespace tsd
