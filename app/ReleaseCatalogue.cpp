#include "app/ReleaseCatalogue.h"

#include <algorithm>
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
std::string valueText(const JSONItem& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? std::string() : jsonText(*it);
}

// An ISO 8601 calendar date in local time, as dates are shown in the list.
std::string sqlDate(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

bool ensureFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return true;
    std::filesystem::create_directories(folder, ec);  // a new user may lack ~/.local/share too
    return std::filesystem::is_directory(folder, ec);
}
}  // namespace

ReleaseCatalogue::ReleaseCatalogue(std::filesystem::path bundleFolder, std::string catalogueUrl,
                                   HttpOptions options)
    : bundleFolder_(std::move(bundleFolder)),
      catalogueUrl_(std::move(catalogueUrl)),
      options_(std::move(options)) {}

bool ReleaseCatalogue::isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<std::filesystem::path> ReleaseCatalogue::formLocalFolder() const {
    if (!ensureFolder(bundleFolder_))
        return std::nullopt;
    const auto folder = localFolder();
    if (!ensureFolder(folder))
        return std::nullopt;
    return folder;
}

std::optional<std::filesystem::path> ReleaseCatalogue::getLocalPath(const std::string& name) const {
    if (!isPlainFileName(name))
        return std::nullopt;
    auto folder = formLocalFolder();
    if (!folder)
        return std::nullopt;
    std::error_code ec;
    const auto exact = *folder / name;
    if (std::filesystem::exists(exact, ec))
        return exact;
    // File names compare ignoring case, as every name in the program does, so a stored
    // "Suite.sqlite" is the file of a release named "suite.sqlite".
    for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (Text::equals(it->path().filename().string(), name))
            return it->path();
    }
    return exact;
}

bool ReleaseCatalogue::localFileExists(const std::string& name) const {
    auto path = getLocalPath(name);
    std::error_code ec;
    return path && std::filesystem::exists(*path, ec);
}

std::vector<ReleaseRecord> ReleaseCatalogue::load() const {
    ReleaseMap map;
    HttpResponse response;
    try {
        response = HttpClient::get(catalogueUrl_, options_);
    } catch (const NetworkException&) {
        // Without the catalogue the local databases are still worth listing.
    }
    if (response.status == 200 && !response.body.empty())
        walkCatalogue(response.body, map);
    scanLocalFolder(map);
    return map.take();
}

void ReleaseCatalogue::walkCatalogue(const std::string& body, ReleaseMap& map) const {
    // A catalogue that is not JSON, or nests absurdly deep, lists nothing.
    const std::optional<JSONItem> parsed = tryParseJSON(body);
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
            record.location =
                localFileExists(record.filename) ? ReleaseRecord::kLocal : ReleaseRecord::kRemote;
            map.put(std::move(record));
        }
    }
}

void ReleaseCatalogue::scanLocalFolder(ReleaseMap& map) const {
    auto folder = formLocalFolder();
    if (!folder)
        return;
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        entries.push_back(*it);
    }
    // Directory order is arbitrary; name order keeps the list stable between runs.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return Text::fold(a.path().filename().string()) < Text::fold(b.path().filename().string());
    });
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code statError;
        if (entry.is_directory(statError))
            continue;  // links are followed
        if (name.starts_with('.') || name.starts_with('_'))
            continue;
        const auto dot = name.rfind('.');
        if (dot == std::string::npos || !Text::equals(name.substr(dot + 1), "sqlite"))
            continue;
        if (map.has(name))
            continue;
        ReleaseRecord record;
        record.name = name;
        const auto created = FileSystem::creationTime(entry.path());
        record.date = created ? sqlDate(*created) : std::string();
        record.location = ReleaseRecord::kLocal;
        record.filename = name;
        map.put(std::move(record));
    }
}

}  // namespace tsd
