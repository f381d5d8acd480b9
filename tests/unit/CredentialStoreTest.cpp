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
namespace fs = std::filesystem;

static std::vector<fs::path>* fsyncLog = nullptr;

// Every fsync of this program passes here, so a test can see what was made durable.
extern "C" int fsync(int fd)
{
    std::error_code ec;
    if (fsyncLog) fsyncLog->push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec));
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

// The paths fsync made durable while act ran.
std::vector<fs::path> syncsOf(const std::function<void()>& act)
{
    std::vector<fs::path> log;
    fsyncLog = &log;
    act();
    fsyncLog = nullptr;
    return log;
}

struct stat statOf(const fs::path& path) { struct stat st {}; ::stat(path.c_str(), &st); return st; }

const RSAPublicKey sampleKey{fromHex("00c0ffee0123"), fromHex("010001")};

} // namespace

TEST(CredentialStore, ItemsArePrivateDurableAndWrittenOnlyWhenChanged)
{
    TempDir temp;
    const fs::path dir = temp / "nested/telvanto", host = dir / "com.korbith.telvanto.tvhost", key = dir / "com.korbith.telvanto.tvkey";
    const CredentialStore store(dir);
    EXPECT_EQ(store.loadPinnedKey(), std::nullopt);
    store.storeHost(""); // an empty address never writes
    EXPECT_FALSE(fs::exists(dir));
    const auto synced = syncsOf([&] { store.storePinnedKey(sampleKey); });
    ASSERT_EQ(synced.size(), 2u); // the file, then the directory that holds its new name
    EXPECT_EQ(synced[1], dir);
    EXPECT_EQ(store.loadPinnedKey(), sampleKey);
    EXPECT_EQ(store.read(CredentialStore::tvKeyItem).data, sampleKey.pkcs1());

    store.storeHost("192.168.1.20");
    for (const auto& [path, mode] : {std::pair{dir, 0700u}, std::pair{host, 0600u}, std::pair{key, 0600u}}) EXPECT_EQ(statOf(path).st_mode & 07777, mode) << path;
    const ino_t first = statOf(host).st_ino;
    store.storeHost("192.168.1.20"); // the same host: no write, the file stays the same file
    store.storeHost("");
    EXPECT_EQ(statOf(host).st_ino, first);
    EXPECT_EQ(store.loadHost(), "192.168.1.20");
    store.storeHost("obývačka.local");
    EXPECT_EQ(store.loadHost(), "obývačka.local");
    EXPECT_NE(statOf(host).st_ino, first);

    EXPECT_EQ(syncsOf([&] { store.storePinnedKey(std::nullopt); }), std::vector{dir}) << "a removal must be durable too";
    EXPECT_EQ(store.loadPinnedKey(), std::nullopt);
    EXPECT_FALSE(fs::exists(key));
    ::chmod(dir.c_str(), 0755); // a directory made with wider rights is narrowed
    store.storeHost("tv.local");
    EXPECT_EQ(statOf(dir).st_mode & 07777, 0700u);
}

// Whatever is not ours reads as nothing stored, not as a failure, and the next write replaces it.
TEST(CredentialStore, UnreadableItemsReadAsNone)
{
    const auto keyItem = CredentialStore::tvKeyItem, hostItem = CredentialStore::tvHostItem;
    const struct { const char* name; std::string_view item; std::string content; /* "fifo": a named pipe */ } cases[] = {
        {"empty key", keyItem, ""}, {"text", keyItem, "not a key"}, {"one integer", keyItem, "\x30\x03\x02\x01\x05"},
        {"cut key", keyItem, toString(ByteView(sampleKey.pkcs1()).first(6))}, {"host not UTF-8", hostItem, "\xff\xfe"},
        {"host over the size limit", hostItem, std::string(CredentialStore::maxItemSize + 1, 'a')},
        {"a pipe, not waited on", hostItem, "fifo"}};
    for (const auto& c : cases) {
        TempDir temp;
        const CredentialStore store(temp.path());
        const fs::path file = temp / std::string(c.item);
        ASSERT_TRUE(c.content != "fifo" || ::mkfifo(file.c_str(), 0600) == 0);
        if (c.content != "fifo") std::ofstream(file, std::ios::binary) << c.content;
        EXPECT_EQ(store.read(c.item).error, 0) << c.name;
        EXPECT_FALSE(c.item == keyItem ? store.loadPinnedKey().has_value() : store.loadHost().has_value()) << c.name;
        store.storeHost("10.0.0.1");
        EXPECT_EQ(store.loadHost(), "10.0.0.1") << c.name;
    }
}

// A writer that crashed between making its temporary file and renaming it left the file
// behind (it may hold a private key); the next write clears it, but never a file another
// writer is still working on.
TEST(CredentialStore, LeftoversOfACrashedWriteAreRemoved)
{
    const struct { const char* name; bool inUse, removed; } rows[] = {
        {".Telvanto client.Ab12Cd", false, true}, {".com.korbith.telvanto.tvkey.x1Y2z3", false, true},
        {".com.korbith.telvanto.tvhost.q9W8e7", true, false}, {".Telvanto client.Ab12Cd.old", false, false},
        {".hidden", false, false}, {"notes.txt", false, false}};
    TempDir temp;
    const CredentialStore store(temp.path());
    store.storeHost("10.0.0.1");
    std::vector<int> held;
    for (const auto& row : rows) {
        std::ofstream(temp / row.name) << "-----BEGIN PRIVATE KEY-----\n";
        if (!row.inUse) continue;
        held.push_back(::open((temp / row.name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
    }
    fs::create_directory(temp / ".Telvanto client.dir123");
    store.storeHost("10.0.0.2");
    for (const auto& row : rows) EXPECT_EQ(fs::exists(temp / row.name), !row.removed) << row.name;
    EXPECT_TRUE(fs::is_directory(temp / ".Telvanto client.dir123"));
    EXPECT_EQ(store.loadHost(), "10.0.0.2");
    for (int fd : held) ::close(fd);
}

TEST(CredentialStore, FailedWriteLeavesThePreviousContentWhole)
{
    TempDir temp;
    const CredentialStore store(temp.path());
    store.storePinnedKey(sampleKey);
    // Files may not grow beyond 64 bytes: the write fails part-way.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const rlimit small{64, old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int error = store.write(CredentialStore::tvKeyItem, Bytes(4096, 0x30));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(store.loadPinnedKey(), sampleKey);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1) << "a temporary file was left behind";
}

TEST(CredentialStore, DefaultDirectoryFollowsTheEnvironment)
{
    const struct { const char *dataDir, *xdg, *home, *expected; } cases[] = {
        {"/tmp/profile2", "/x", "/home/a", "/tmp/profile2"},
        {nullptr, "/x/data", "/home/a", "/x/data/telvanto"},
        {nullptr, "relative", "/home/a", "/home/a/.local/share/telvanto"},
        {nullptr, nullptr, "/home/a", "/home/a/.local/share/telvanto"},
        {"", "", "/home/b", "/home/b/.local/share/telvanto"}};
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const auto set = [](const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); };
    for (const auto& c : cases) {
        set("TELVANTO_DATA_DIR", c.dataDir);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(CredentialStore::defaultDirectory(), c.expected);
    }
    set("TELVANTO_DATA_DIR", nullptr);
    set("XDG_DATA_HOME", nullptr);
    set("HOME", savedHome.c_str());
}
