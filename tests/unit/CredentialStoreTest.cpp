#include "identity/CredentialStore.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace telvanto;
using namespace telvanto::identity;
using telvanto::testing::TempDir;

namespace {
std::vector<std::filesystem::path>* fsyncLog = nullptr;
} // namespace

// Every fsync of this program passes here, so a test can see what was made durable.
extern "C" int fsync(int fd)
{
    if (fsyncLog) {
        std::error_code ec;
        fsyncLog->push_back(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec));
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

ino_t inodeOf(const std::filesystem::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

void writeRaw(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

const RSAPublicKey sampleKey{fromHex("00c0ffee0123"), fromHex("010001")};

} // namespace

TEST(CredentialStore, DirectoryAndFilesArePrivate)
{
    TempDir temp;
    const auto dir = temp / "nested/telvanto";
    CredentialStore store(dir);
    store.storeHost("192.168.1.20");
    store.storePinnedKey(sampleKey);
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir / "com.korbith.telvanto.tvhost"), 0600u);
    EXPECT_EQ(modeOf(dir / "com.korbith.telvanto.tvkey"), 0600u);

    // A directory that already existed with wider rights is narrowed.
    const auto loose = temp / "loose";
    std::filesystem::create_directory(loose);
    ::chmod(loose.c_str(), 0755);
    CredentialStore(loose).storeHost("tv.local");
    EXPECT_EQ(modeOf(loose), 0700u);
}

TEST(CredentialStore, PinnedKeyRoundTripAndDeletion)
{
    TempDir temp;
    CredentialStore store(temp.path());
    EXPECT_EQ(store.loadPinnedKey(), std::nullopt);
    store.storePinnedKey(sampleKey);
    EXPECT_EQ(store.loadPinnedKey(), sampleKey);
    EXPECT_EQ(toHex(*store.read(CredentialStore::tvKeyItem).data), toHex(sampleKey.pkcs1()));
    store.storePinnedKey(std::nullopt);
    EXPECT_EQ(store.loadPinnedKey(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(temp / "com.korbith.telvanto.tvkey"));
}

TEST(CredentialStore, UnreadableContentReadsAsNone)
{
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"text", "not a key"},
        {"one integer", std::string("\x30\x03\x02\x01\x05", 5)},
        {"cut key", toString(ByteView(sampleKey.pkcs1()).first(6))},
    };
    for (const auto& c : cases) {
        TempDir temp;
        writeRaw(temp / "com.korbith.telvanto.tvkey", c.content);
        EXPECT_EQ(CredentialStore(temp.path()).loadPinnedKey(), std::nullopt) << c.name;
    }
    TempDir temp;
    writeRaw(temp / "com.korbith.telvanto.tvhost", "\xff\xfe");
    EXPECT_EQ(CredentialStore(temp.path()).loadHost(), std::nullopt);
    writeRaw(temp / "com.korbith.telvanto.tvhost", std::string(CredentialStore::maxItemSize + 1, 'a'));
    EXPECT_EQ(CredentialStore(temp.path()).loadHost(), std::nullopt);
    // Too large to be ours reads as absent, not as a failure.
    const auto big = CredentialStore(temp.path()).read(CredentialStore::tvHostItem);
    EXPECT_TRUE(!big.data && big.error == 0) << big.error;
    // A pipe where an item should be is not waited on.
    std::filesystem::remove(temp / "com.korbith.telvanto.tvhost");
    ASSERT_EQ(::mkfifo((temp / "com.korbith.telvanto.tvhost").c_str(), 0600), 0);
    EXPECT_EQ(CredentialStore(temp.path()).loadHost(), std::nullopt);
    CredentialStore(temp.path()).storeHost("10.0.0.1");
    EXPECT_EQ(CredentialStore(temp.path()).loadHost(), "10.0.0.1");
}

TEST(CredentialStore, ChangesReachTheDisk)
{
    TempDir temp;
    CredentialStore store(temp.path());
    std::vector<std::filesystem::path> synced;
    fsyncLog = &synced;
    store.storePinnedKey(sampleKey);
    const auto afterWrite = synced;
    synced.clear();
    store.storePinnedKey(std::nullopt);
    fsyncLog = nullptr;
    ASSERT_EQ(afterWrite.size(), 2u); // the file, then the directory that holds its new name
    EXPECT_EQ(afterWrite[1], temp.path());
    EXPECT_EQ(synced, std::vector{temp.path()}) << "a removal must be durable too";
}

// A writer that crashed between making its temporary file and renaming it left the file
// behind (it may hold a private key); the next write clears it, but never a file another
// writer is still working on.
TEST(CredentialStore, LeftoversOfACrashedWriteAreRemoved)
{
    const struct {
        const char* name;
        bool inUse;
        bool removed;
    } rows[] = {
        {".Telvanto client.Ab12Cd", false, true},
        {".com.korbith.telvanto.tvkey.x1Y2z3", false, true},
        {".com.korbith.telvanto.tvhost.q9W8e7", true, false},
        {".Telvanto client.Ab12Cd.old", false, false},
        {".hidden", false, false},
        {"notes.txt", false, false},
    };
    TempDir temp;
    CredentialStore store(temp.path());
    store.storeHost("10.0.0.1");
    std::vector<int> held;
    for (const auto& row : rows) {
        writeRaw(temp / row.name, "-----BEGIN PRIVATE KEY-----\n");
        if (!row.inUse) continue;
        held.push_back(::open((temp / row.name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
    }
    std::filesystem::create_directory(temp / ".Telvanto client.dir123");
    store.storeHost("10.0.0.2");
    for (const auto& row : rows) EXPECT_EQ(std::filesystem::exists(temp / row.name), !row.removed) << row.name;
    EXPECT_TRUE(std::filesystem::is_directory(temp / ".Telvanto client.dir123"));
    EXPECT_EQ(store.loadHost(), "10.0.0.2");
    for (int fd : held) ::close(fd);
}

TEST(CredentialStore, HostWritesOnlyWhenItChanges)
{
    TempDir temp;
    CredentialStore store(temp.path());
    const auto file = temp / "com.korbith.telvanto.tvhost";

    store.storeHost("");
    EXPECT_FALSE(std::filesystem::exists(file));

    store.storeHost("192.168.1.20");
    EXPECT_EQ(store.loadHost(), "192.168.1.20");
    const ino_t first = inodeOf(file);

    store.storeHost("192.168.1.20"); // the same host: no write, the file stays the same file
    EXPECT_EQ(inodeOf(file), first);
    store.storeHost(""); // empty never overwrites
    EXPECT_EQ(store.loadHost(), "192.168.1.20");

    store.storeHost("obývačka.local");
    EXPECT_EQ(store.loadHost(), "obývačka.local");
    EXPECT_NE(inodeOf(file), first);
}

TEST(CredentialStore, FailedWriteLeavesThePreviousContentWhole)
{
    TempDir temp;
    CredentialStore store(temp.path());
    store.storePinnedKey(sampleKey);

    // Make the write itself fail part-way: files may not grow beyond 64 bytes.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int error = store.write(CredentialStore::tvKeyItem, Bytes(4096, 0x30));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(store.loadPinnedKey(), sampleKey);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path())) ++files;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
}

TEST(CredentialStore, DefaultDirectoryFollowsTheEnvironment)
{
    const struct {
        const char* dataDir;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/tmp/profile2", "/x", "/home/a", "/tmp/profile2"},
        {nullptr, "/x/data", "/home/a", "/x/data/telvanto"},
        {nullptr, "relative", "/home/a", "/home/a/.local/share/telvanto"},
        {nullptr, nullptr, "/home/a", "/home/a/.local/share/telvanto"},
        {"", "", "/home/b", "/home/b/.local/share/telvanto"},
    };
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    auto set = [](const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    };
    for (const auto& c : cases) {
        set("TELVANTO_DATA_DIR", c.dataDir);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(CredentialStore::defaultDirectory(), c.expected);
    }
    ::unsetenv("TELVANTO_DATA_DIR");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", savedHome.c_str(), 1);
}
