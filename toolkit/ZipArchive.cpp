/*
 * Extracts one named entry of a ZIP archive through libzip into a WorkFile beside the target, then
 * renames it onto the target. Links, special files, entries over the byte budget and entries
 * larger than the folder's free space are refused. The budget is derived from the archive's size
 * and the limits, and bytes are counted as they are streamed through a 64 KiB buffer. Any throw
 * before the rename lets the WorkFile remove the partial file.
 */
#include "toolkit/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "toolkit/FileDescriptor.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/Text.h"
#include "toolkit/WorkFile.h"

namespace tsd {

namespace {
namespace fs = std::filesystem;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string errnoText(int error) {
    return std::strerror(error);
}

// Unix archivers keep st_mode in the upper 16 bits of the external attributes. Entries from other
// systems, entries with unreadable attributes and entries with a type of 0 all count as plain
// files.
bool isLinkOrSpecial(zip_t* z, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0)
        return false;
    if (system != ZIP_OPSYS_UNIX)
        return false;
    const mode_t type = (attributes >> 16) & S_IFMT;
    return type != 0 && type != S_IFREG;
}

// Scans entries in index order, so when names repeat the first match wins. An entry whose name
// libzip cannot give is skipped.
std::optional<zip_uint64_t> findEntry(zip_t* z, const std::string& entryName) {
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (name && Text::equals(name, entryName))
            return static_cast<zip_uint64_t>(i);
    }
    return std::nullopt;
}
}  // namespace

void ZipArchive::extractFile(const fs::path& archive, const std::string& entryName,
                             const fs::path& target, const Limits& limits) {
    const std::string archiveName = archive.filename().string();
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> z(zip_open(archive.c_str(), ZIP_RDONLY, &error));
    // zip_open reports failure as a libzip code in error. That code is turned into libzip's text
    // for the message and passed on as the exception's number.
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::string message = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw IOException("The archive " + archiveName + " cannot be opened: " + message, error);
    }
    const auto index = findEntry(z.get(), entryName);
    if (!index)
        throw IOException("The archive " + archiveName + " holds no file named " + entryName + ".");
    if (isLinkOrSpecial(z.get(), *index)) {
        throw IOException("The archive " + archiveName + " holds " + entryName +
                          " as something other than a plain file.");
    }

    std::error_code ec;
    const std::uint64_t archiveBytes = fs::file_size(archive, ec);
    // If the size lookup fails, only anyRatioBytes is allowed. With the default limits, a 1 MiB
    // archive gives 100 MiB, which is kept. A 10 KiB archive gives 1000 KiB, so the 16 MiB floor
    // applies instead.
    const std::uint64_t byRatio = ec ? 0 : archiveBytes * limits.maxRatio;
    const std::uint64_t allowed =
        std::min(limits.maxBytes, std::max(byRatio, limits.anyRatioBytes));
    const auto tooLarge = [&] {
        return IOException("The file " + entryName + " in the archive " + archiveName +
                           " expands to more than the " + std::to_string(allowed) +
                           " bytes allowed.");
    };
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(z.get(), *index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw IOException("The archive " + archiveName +
                          " cannot be read: " + zip_strerror(z.get()));
    // The declared size rejects an oversized entry before anything is written; the count in the
    // loop catches a declared size that lies.
    if (stat.size > allowed)
        throw tooLarge();

    const fs::path folder = target.parent_path();
    struct statvfs space {};
    // f_bavail is counted in units of f_frsize. If statvfs fails, this check is skipped and a full
    // disk shows up as a write error.
    if (statvfs(folder.c_str(), &space) == 0 &&
        stat.size > std::uint64_t(space.f_bavail) * space.f_frsize) {
        throw IOException("There is not enough free space in " + folder.string() + " for " +
                              entryName + ": it needs " + std::to_string(stat.size) + " bytes.",
                          ENOSPC);
    }

    // Declared after z, so it is closed before the archive is discarded. It is opened before the
    // work file exists, so an unreadable entry leaves no file behind.
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z.get(), *index, 0));
    if (!in) {
        throw IOException("The file " + entryName + " in the archive " + archiveName +
                          " cannot be read: " + zip_strerror(z.get()));
    }
    WorkFile work(folder, kWorkSuffix);
    // O_EXCL and O_NOFOLLOW make the open fail instead of writing through a file or link already
    // at the work name.
    FileDescriptor out(::open(work.path().c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        const int e = errno;
        throw IOException("A file could not be created in the folder " + folder.string() + ": " +
                              errnoText(e) + ".",
                          e);
    }
    auto cannotWrite = [&](int e) {
        return IOException(
            "The file " + target.string() + " could not be written: " + errnoText(e) + ".", e);
    };
    std::uint64_t written = 0;
    char buffer[64 * 1024];
    while (true) {
        const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            throw IOException("The file " + entryName + " in the archive " + archiveName +
                              " cannot be read: " + zip_file_strerror(in.get()));
        }
        if (n == 0)
            break;
        written += static_cast<std::uint64_t>(n);
        if (written > allowed)
            throw tooLarge();
        // write may take fewer bytes than asked, so the rest of the chunk is retried.
        for (zip_int64_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer + done, static_cast<size_t>(n - done));
            if (w < 0)
                throw cannotWrite(errno);
            done += w;
        }
    }
    // Close is checked because a write error can surface only there, and the rename must not
    // follow it.
    if (const int e = out.close(); e != 0)
        throw cannotWrite(e);
    if (const int e = work.putInPlace(target); e != 0) {
        throw IOException(
            "The file " + target.string() + " could not be put in place: " + errnoText(e) + ".", e);
    }
}

}  // namespace tsd
