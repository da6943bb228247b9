// The link log of CUsbLink: time-stamped lines and dumps of every transfer.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "link/usb_link.h"
#include "platform/text.h"

namespace halvex {

namespace {

// Must not exceed the size of m_szLogLine, into which LogPrint copies the line with its
// terminator.
constexpr size_t kLineChars = 4096;

std::string TimePrefix() {
    char stamp[40];
    FormatTimeStamp(stamp, 1);
    return std::string(stamp) + " ";
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string CUsbLink::DefaultLogFolder() {
    if (const char* env = std::getenv("HALVEX_LOG_DIR"); env && *env) return env;
    return StateFolder();
}

// Callers hold m_logMutex and have passed LogAllowed, so m_fpLog is open here.
void CUsbLink::WriteLogLine(const std::string& line) {
    std::fseek(m_fpLog, 0, SEEK_END);
    m_logHealth.Write(m_fpLog, m_szLogPath, line);
}

void CUsbLink::CloseLogFile() {
    if (!m_fpLog) return;
    m_logHealth.Close(m_fpLog, m_szLogPath);
    m_fpLog = nullptr;
}

// Goes out through LogPrint, so it needs an open file and a level of at least 1. Callers already
// hold m_logMutex and LogPrint takes it again, which works because the mutex is recursive.
void CUsbLink::WriteBanner(const char* word, bool withMs) {
    // t[0] holds seconds and t[1] nanoseconds: 45000000 prints as 045 ms.
    uint64_t t[2];
    GetTimeOfDay(nullptr, t);
    time_t secs = static_cast<time_t>(t[0]);
    tm lt{};
    LocalTime(secs, lt);
    if (withMs) {
        LogPrint(kLogResults,
                 "========================== %s  [%04d/%02d/%02d], [%02d:%02d:%02d.%03d] "
                 "========================\n\n",
                 word, lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                 static_cast<int>(t[1] / 1000000));
    } else {
        LogPrint(kLogResults,
                 "========================== %s  [%04d/%02d/%02d], [%02d:%02d:%02d] ========================\n\n", word,
                 lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    }
}

void CUsbLink::SetLogEnable(uint32_t level, const wchar_t* name, uint8_t banner) {
    std::lock_guard<std::recursive_mutex> guard(m_logMutex);
    m_bLogBanner = banner;
    if (level == 0) {
        // The banner must be written before the file closes and the level drops to 0, as LogPrint
        // would then refuse it.
        if (m_fpLog) WriteBanner("End", true);
        CloseLogFile();
        m_szLogPath.clear();
        m_dwLogLevel = 0;
        return;
    }
    m_dwLogLevel = level;
    // A different name is ignored until the log has been closed with level 0.
    if (m_fpLog) return;  // already open: only the level changes

    std::string narrowName = name ? ToNarrow(std::wstring(name)) : std::string();
    std::string path;
    // A name with .log anywhere in it is taken as the whole path; a plain job becomes job.log in
    // the default folder.
    if (name && narrowName.find(".log") != std::string::npos) path = narrowName;
    else if (name) path = DefaultLogFolder() + "/" + narrowName + ".log";
    else path = DefaultLogFolder() + "/HlxCmd.log";

    MakeFolders(FolderOf(path));
    m_szLogPath = path;
    m_fpLog = std::fopen(path.c_str(), "a+b");
    // Saved at once, as the calls of the fallback below can overwrite errno.
    const int openError = errno;
    if (!m_fpLog) {
        // Fall back once to the spool folder, keeping the file name.
        size_t slash = path.find_last_of('/');
        std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        m_szLogPath = GetSpoolDirectory(nullptr) + "/" + file;
        m_fpLog = std::fopen(m_szLogPath.c_str(), "a+b");
    }
    if (!m_fpLog) {
        m_logHealth.Note(path, openError);  // why the folder the log was meant for failed
        m_szLogPath.clear();
        return;  // the level stays; a later call tries again
    }
    std::fseek(m_fpLog, 0, SEEK_END);
    if (banner) {
        DebugPrint("CUsbLink::SetLogEnable(), in bCreateLog, m_fpLog = %d,\n", fileno(m_fpLog));
        WriteBanner("Start", true);
    }
}

void CUsbLink::LogPrint(uint32_t level, const char* format, ...) {
    std::lock_guard<std::recursive_mutex> guard(m_logMutex);
    // Checked under the lock, since SetLogEnable may close the file from another thread.
    if (!LogAllowed(level)) return;
    va_list args;
    va_start(args, format);
    // Values in a line may come from the printer: no control character of theirs may break
    // the line or forge another; the line's own final line ends stay.
    std::string line = TimePrefix() + LogSafeText(FormatV(format, args), true);
    va_end(args);
    // Leaves room for the terminator: a line of 5000 characters, time stamp included, is cut to
    // 4095 and loses its line end.
    if (line.size() > kLineChars - 1) line.resize(kLineChars - 1);
    std::memcpy(m_szLogLine, line.c_str(), line.size() + 1);
    WriteLogLine(line);
}

void CUsbLink::LogData(uint32_t level, const uint8_t* data, uint32_t length, uint32_t kind) {
    std::lock_guard<std::recursive_mutex> guard(m_logMutex);
    if (!data || !LogAllowed(level)) return;
    std::string out = TimePrefix() + (kind == kDataSent ? ">> " : "<< ");
    // A dump over 1024 bytes starts below its time stamp, and each 1024-byte block then ends its
    // own line.
    if (length == 0 || length > 1024) out += "\n";
    if (length == 0) {
        WriteLogLine(out);
        return;
    }
    // The first and last bytes are shown as hex and the length - 2 bytes between them as text: 1B
    // 44 0D gives <1B>D<0D>. At length 2 the text is empty; a single byte takes the plain dump.
    if (kind == kDataSent && data[0] == 0x1B && length >= 2) {
        // A framed command reads best as its text: <1B>Ddm;cc<0D>
        out += Format("<%02X>", data[0]);
        out += LogSafeText(std::string_view(reinterpret_cast<const char*>(data + 1), length - 2));
        out += Format("<%02X>\n", data[length - 1]);
    } else {
        for (uint32_t block = 0; block < length; block += 1024) {
            uint32_t end = std::min<uint32_t>(length, block + 1024);
            for (uint32_t i = block; i < end; ++i) {
                // Rows hold 16 bytes, so 20 bytes give a row of 16 and one of 4.
                if (i > block && (i - block) % 16 == 0) out += "\n" + std::string(18, ' ');
                out += Format("%02X ", data[i]);
            }
            out += "\n";
        }
        // A reply that starts with byte 1 also gets its text, up to a zero byte, the end of the
        // data or 511 characters. The length is at least 1 here, so length - 1 cannot wrap.
        if (kind == kDataReceived && data[0] == 1) {
            size_t textLen = 0;
            size_t limit = std::min<size_t>(length - 1, 511);
            while (textLen < limit && data[1 + textLen] != 0) ++textLen;
            out += std::string(15, ' ') + "== ";
            out += LogSafeText(std::string_view(reinterpret_cast<const char*>(data + 1), textLen));
            out += "\n";
        }
    }
    WriteLogLine(out);
}

}  // namespace halvex
