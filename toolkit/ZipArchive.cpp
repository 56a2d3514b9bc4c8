#include "toolkit/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/RuntimeException.h"

namespace tsd {

namespace {
namespace fs = std::filesystem;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Entry {
    zip_uint64_t index;
    fs::path relative;  // inside the destination folder
    bool folder;
};

std::string zipError(zip_t* z) {
    return zip_strerror(z);
}

// The entry's name split into plain segments, or an error naming why it may not be used.
fs::path checkedName(const std::string& name, const fs::path& archive) {
    auto refuse = [&](const std::string& why) -> fs::path {
        throw IOException("The archive " + archive.filename().string() + " holds the entry \"" +
                          name + "\", " + why + ".");
    };
    if (name.empty() || name.find('\0') != std::string::npos)
        refuse("which has no usable name");
    if (name.front() == '/' || name.front() == '\\')
        refuse("whose name is absolute");
    fs::path relative;
    std::string_view rest = name;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment == "..")
            refuse("which leads out of its folder");
        if (segment.empty() || segment == ".")
            continue;
        relative /= std::string(segment);
    }
    if (relative.empty())
        refuse("which has no usable name");
    return relative;
}

bool isLinkOrSpecial(zip_t* z, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0)
        return false;
    if (system != ZIP_OPSYS_UNIX)
        return false;
    const mode_t type = (attributes >> 16) & S_IFMT;
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// Makes the folders leading to `relative` inside `root`, refusing links on the way.
void makeFolders(const fs::path& root, const fs::path& relative, std::vector<fs::path>& created) {
    fs::path at = root;
    for (const auto& segment : relative) {
        at /= segment;
        std::error_code ec;
        const auto status = fs::symlink_status(at, ec);
        if (status.type() == fs::file_type::directory)
            continue;
        if (status.type() != fs::file_type::not_found) {
            throw IOException("The folder " + at.string() + " could not be made.");
        }
        if (!fs::create_directory(at, ec) || ec) {
            throw IOException("The folder " + at.string() + " could not be made.");
        }
        created.push_back(at);
    }
}

fs::path temporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    return target.parent_path() /
           ("." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
            std::to_string(counter++) + ".extracting");
}

void writeEntry(zip_t* z, const Entry& entry, const fs::path& to) {
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z, entry.index, 0));
    if (!in)
        throw IOException("The entry " + entry.relative.string() +
                          " cannot be read: " + zipError(z));
    FdCloser out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (out.fd < 0)
        throw IOException("The file " + to.string() + " could not be created.");
    char buffer[64 * 1024];
    while (true) {
        const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            throw IOException("The entry " + entry.relative.string() +
                              " cannot be read: " + zip_file_strerror(in.get()));
        }
        if (n == 0)
            break;
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer + done, static_cast<size_t>(n - done));
            if (w < 0)
                throw IOException("The file " + to.string() + " could not be written.");
            done += w;
        }
    }
    if (::close(out.fd) != 0) {
        out.fd = -1;
        throw IOException("The file " + to.string() + " could not be written.");
    }
    out.fd = -1;
}
}  // namespace

std::vector<fs::path> ZipArchive::extractAll(const fs::path& archive, const fs::path& folder) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> z(zip_open(archive.c_str(), ZIP_RDONLY, &error));
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::string message = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw IOException(
            "The archive " + archive.filename().string() + " cannot be opened: " + message, error);
    }

    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            throw IOException("The archive cannot be read: " + zipError(z.get()));
        const std::string name = raw;
        Entry entry{static_cast<zip_uint64_t>(i), checkedName(name, archive), name.back() == '/'};
        if (isLinkOrSpecial(z.get(), entry.index)) {
            throw IOException("The archive " + archive.filename().string() + " holds the entry \"" +
                              name + "\", which is not a plain file.");
        }
        entries.push_back(std::move(entry));
    }

    std::vector<fs::path> createdFolders;
    std::vector<std::pair<fs::path, fs::path>> written;  // temporary name, final name
    auto cleanUp = [&] {
        std::error_code ec;
        for (const auto& [temporary, final] : written)
            fs::remove(temporary, ec);
        for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it) {
            fs::remove(*it, ec);  // only when still empty
        }
    };
    try {
        for (const auto& entry : entries) {
            if (entry.folder) {
                makeFolders(folder, entry.relative, createdFolders);
                continue;
            }
            makeFolders(folder, entry.relative.parent_path(), createdFolders);
            const fs::path target = folder / entry.relative;
            const fs::path temporary = temporaryName(target);
            written.emplace_back(temporary, target);
            writeEntry(z.get(), entry, temporary);
        }
        std::vector<fs::path> result;
        for (std::size_t i = 0; i < written.size(); ++i) {
            std::error_code ec;
            fs::rename(written[i].first, written[i].second, ec);
            if (ec) {
                written.erase(written.begin(), written.begin() + static_cast<long>(i));
                throw IOException("The file " + written.front().second.string() +
                                  " could not be put in place: " + ec.message());
            }
            result.push_back(written[i].second);
        }
        return result;
    } catch (...) {
        cleanUp();
        throw;
    }
}

}  // namespace tsd
