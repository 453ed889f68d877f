#include "ExtraUnCompression.h"

#include <windows.h>

#include "HashSHA256.h"
#include "HeldFile.h"
#include "LzmaAloneDecoder.h"
#include "SysError.h"
#include "errors/MrxError.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

class OutputFile {
  public:
    explicit OutputFile(const std::string& path)
        : handle_(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr)) {
        if (handle_ == INVALID_HANDLE_VALUE) {
            MRX_THROW_OBJECT(SysError("CreateFile(" + path + ") failed", GetLastError()));
        }
    }
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (size > 0) {
            DWORD written = 0;
            const DWORD piece = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
            if (!WriteFile(handle_, bytes, piece, &written, nullptr) || written == 0) {
                MRX_THROW_OBJECT(SysError("WriteFile() failed", GetLastError()));
            }
            bytes += written;
            size -= written;
        }
    }
    void close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_;
};

// Decodes the held package into `outputPath`; returns the SHA-256 text of what was written.
std::string decodeInto(const HeldFile& package, const std::string& outputPath) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(package.handle(), start, nullptr, FILE_BEGIN)) {
        MRX_THROW_OBJECT(SysError("SetFilePointerEx(" + package.path() + ") failed", GetLastError()));
    }
    OutputFile output(outputPath);
    HashSHA256 written;
    lzma::decodeAlone(
        [&](void* buffer, std::size_t capacity) -> std::size_t {
            DWORD read = 0;
            if (!ReadFile(package.handle(), buffer, static_cast<DWORD>(capacity), &read, nullptr)) {
                MRX_THROW_OBJECT(SysError("ReadFile(" + package.path() + ") failed", GetLastError()));
            }
            return read;
        },
        [&](const void* data, std::size_t size) {
            output.write(data, size);
            written.hashData(data, size);
        });
    output.close();
    return written.getValue();
}

}  // namespace

bool ExtraUnCompression(const std::string& workDirectory, HeldFile& package) {
    try {
        if (workDirectory.empty() || !package.isHeld()) {
            package.release();
            return false;
        }
        const std::string packagePath = package.path();
        const std::string outputPath = tstrings::format("%s\\msi.tmp", workDirectory.c_str());
        if (GetFileAttributesA(outputPath.c_str()) != INVALID_FILE_ATTRIBUTES &&
            !DeleteFileA(outputPath.c_str())) {
            logit(tstrings::format("ExtraUnCompression: Unable to delete temporary un-compressed file: %s",
                                   outputPath.c_str()));
            package.release();
            return false;
        }
        bool done = false;
        try {
            const std::string decodedDigest = decodeInto(package, outputPath);
            package.release();
            DeleteFileA(packagePath.c_str());
            if (MoveFileA(outputPath.c_str(), packagePath.c_str())) {
                package = HeldFile::open(packagePath);
                HashSHA256 held;
                held.hashFile(package);
                done = held.getValue() == decodedDigest;
                if (!done) {
                    LOG_ERROR("\"" << packagePath << "\" changed between its un-compression and its hold");
                    package.release();
                    DeleteFileA(packagePath.c_str());
                    SetLastError(ERROR_INVALID_DATA);
                }
            }
        } catch (const lzma::DecodeError& error) {
            logCaughtException(error, MRX_HERE);
            SetLastError(ERROR_INVALID_DATA);
        } catch (const SysError& error) {
            logCaughtException(error, MRX_HERE);
            SetLastError(error.errorCode());
        } catch (const std::exception& error) {
            logCaughtException(error, MRX_HERE);
            SetLastError(ERROR_GEN_FAILURE);
        }
        if (done) return true;
        const DWORD code = GetLastError();
        package.release();
        DeleteFileA(outputPath.c_str());
        logit(tstrings::format("ExtraUnCompression: Failed with error %d", static_cast<int>(code)));
        return false;
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    package.release();
    return false;
}
