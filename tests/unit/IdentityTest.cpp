#include "identity/ClientIdentity.h"
#include "identity/Der.h"
#include "identity/PairingSecret.h"

#include "TestIdentities.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace telvanto;
using namespace telvanto::identity;
using telvanto::testing::TempDir;
namespace fs = std::filesystem;

// The other elements, and the numbers of a key, are checked as OpenSSL reads our certificates
// (ClientIdentity.CertificateFieldsReadBack).
TEST(Der, WriterTable)
{
    const struct { Bytes encoded; const char* hex; } cases[] = {
        {der::length(127), "7f"}, {der::length(128), "8180"}, {der::length(256), "820100"}, {der::integer(fromHex("0000")), "020100"}};
    for (const auto& c : cases) EXPECT_EQ(toHex(c.encoded), toHex(fromHex(c.hex)));
}

TEST(Der, ReaderTable)
{
    const int none = -1;
    const struct { const char* name; Bytes input; int contentLength; } cases[] = {
        {"0x80 reads as length 0", fromHex("0480 aabb"), 0}, {"four length bytes", fromHex("0484 00000002 aabb"), 2}, {"no length byte", fromHex("04"), none},
        {"five length bytes", fromHex("0485 0000000002 aabb"), none}, {"length bytes cut short", fromHex("048201"), none}};
    for (const auto& c : cases) {
        const auto content = der::Reader(c.input).read(0x04);
        EXPECT_EQ(content ? static_cast<int>(content->size()) : none, c.contentLength) << c.name;
    }
}

TEST(RSAPublicKey, Pkcs1Table)
{
    const struct { const char* name; const char* hex; std::optional<RSAPublicKey> key; } cases[] = {
        {"leading zero kept", "300b 020400c0ffee 0203010001", RSAPublicKey{fromHex("00c0ffee"), fromHex("010001")}},
        {"trailing bytes", "3008 020105 020103 0500", RSAPublicKey{{5}, {3}}}, {"second element not an integer", "3005 020105 0500", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(RSAPublicKey::fromPkcs1(fromHex(c.hex)), c.key) << c.name;
}

// With or without the version field (OpenSSL writes v1 certificates without it).
TEST(RSAPublicKey, CertificateTable)
{
    const Bytes spki = der::sequence({der::sequence({der::objectIdentifier({1, 2, 840, 113549, 1, 1, 1}), der::null()}), der::bitString(fromHex("3006020105020103"))});
    const auto cert = [&](const char* tbsHead) { return der::sequence({der::sequence({fromHex(tbsHead), spki}), der::sequence({}), der::bitString({})}); };
    const struct { const char* name; Bytes certificate; std::optional<RSAPublicKey> key; } cases[] = {
        {"v1", cert("020101 3000 3000 3000 3000"), RSAPublicKey{{5}, {3}}}, {"v3", cert("a003020102 020101 3000 3000 3000 3000"), RSAPublicKey{{5}, {3}}},
        {"subject missing", cert("020101 3000 3000 3000"), std::nullopt}, {"version cut", cert("a0030201"), std::nullopt},
        {"nothing in the tbs", fromHex("3002 3000"), std::nullopt}, {"empty", {}, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(RSAPublicKey::fromCertificate(c.certificate), c.key) << c.name;
}

// Digests computed with `openssl dgst -sha256` over the stripped numbers and code bytes.
TEST(PairingSecret, MatchesAnIndependentVector)
{
    // The numbers are hashed without their leading zeros, however they were kept (stripped).
    const RSAPublicKey client{fromHex("00c1c2c3"), fromHex("010001")}, stripped{fromHex("c1c2c3"), fromHex("00010001")};
    const RSAPublicKey server{fromHex("d1d2d3d4"), fromHex("03")};
    const char *digest = "d455c230208d1014eb930d3bb822474bd8434c0ef4e1ee006f375e0fd2112945", *refused = "";
    const struct { const char* code; const RSAPublicKey& client; const char* expected; } cases[] = {
        {"D4AB00", client, digest}, {"d4ab00", client, digest}, {"D4AB00", stripped, digest}, {"D5AB00", client, refused} /* wrong check byte */,
        {"D4AB0", client, refused}, {"D4AB0G", client, refused}};
    for (const auto& c : cases) EXPECT_EQ(toHex(identity::pairingSecret(c.code, c.client, server).value_or(Bytes{})), c.expected) << c.code;
}

static std::vector<fs::path> synced;

// Every fsync of this program passes here, so a test can see what was made durable.
extern "C" int fsync(int fd)
{
    std::error_code ec;
    synced.push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec));
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

struct stat statOf(const fs::path& path) { struct stat st {}; ::stat(path.c_str(), &st); return st; }

const RSAPublicKey sampleKey{fromHex("00c0ffee0123"), fromHex("010001")};
bool notFound(const CredentialStore& store) { return std::holds_alternative<findResult::NotFound>(findIdentity(store)); }

} // namespace

TEST(CredentialStore, ItemsArePrivateDurableAndWrittenOnlyWhenChanged)
{
    TempDir temp;
    const fs::path dir = temp / "nested/telvanto", host = dir / "com.korbith.telvanto.tvhost", key = dir / "com.korbith.telvanto.tvkey";
    const CredentialStore store(dir);
    store.storeHost(""); // an empty address never writes
    EXPECT_FALSE(fs::exists(dir));
    synced.clear();
    store.storePinnedKey(sampleKey);
    EXPECT_EQ(synced.size() == 2 ? synced[1] : fs::path(), dir); // the file, then the directory that holds its new name
    EXPECT_EQ(store.loadPinnedKey(), sampleKey);
    EXPECT_EQ(store.read(CredentialStore::tvKeyItem).data, sampleKey.pkcs1());

    store.storeHost("192.168.1.20");
    for (const auto& [path, mode] : {std::pair{dir, 0700u}, std::pair{host, 0600u}, std::pair{key, 0600u}}) EXPECT_EQ(statOf(path).st_mode & 07777, mode) << path;
    const ino_t first = statOf(host).st_ino;
    store.storeHost("192.168.1.20"); // the same host: no write, the file stays the same file
    EXPECT_EQ(statOf(host).st_ino, first);

    synced.clear();
    store.storePinnedKey(std::nullopt);
    EXPECT_EQ(synced, std::vector{dir}) << "a removal must be durable too"; // synced only once the file is gone
    ::chmod(dir.c_str(), 0755); // a directory made with wider rights is narrowed
    store.storeHost("obývačka.local");
    EXPECT_EQ(statOf(dir).st_mode & 07777, 0700u);

    // Files may not grow beyond 64 bytes: a write fails part-way and leaves the old content whole.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const rlimit small{64, old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_EQ(store.write(CredentialStore::tvHostItem, Bytes(4096, 0x30)), EFBIG);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(store.loadHost(), "obývačka.local");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a temporary file was left behind";
}

// Whatever is not ours reads as nothing stored, not as a failure, and the next write replaces it.
TEST(CredentialStore, UnreadableItemsReadAsNone)
{
    const auto keyItem = CredentialStore::tvKeyItem, hostItem = CredentialStore::tvHostItem, identityItem = CredentialStore::identityItem;
    const auto stored = [&](int which) { return toString(*CredentialStore(telvanto::testing::identityFolder(which).path()).read(identityItem).data); };
    const std::string pem = stored(1), otherPem = stored(2);
    const std::size_t certStart = pem.find("-----BEGIN CERTIFICATE");
    const struct { const char* name; std::string_view item; std::string content; /* "fifo": a named pipe */ } cases[] = {
        {"cut key", keyItem, toString(ByteView(sampleKey.pkcs1()).first(6))}, {"host not UTF-8", hostItem, "\xff\xfe"}, {"empty identity", identityItem, ""},
        {"host over the size limit", hostItem, std::string(CredentialStore::maxItemSize + 1, 'a')}, {"a pipe, not waited on", hostItem, "fifo"},
        {"identity without its certificate", identityItem, pem.substr(0, certStart)},
        {"identity with another key's certificate", identityItem, pem.substr(0, certStart) + otherPem.substr(otherPem.find("-----BEGIN CERTIFICATE"))},
        // Read with a pass phrase, this would wait for one on the terminal.
        {"identity with an encrypted key", identityItem, telvanto::testing::encryptedKeyPem(pem) + pem.substr(certStart)}};
    for (const auto& c : cases) {
        TempDir temp;
        const CredentialStore store(temp.path());
        const fs::path file = temp / std::string(c.item);
        if (c.content == "fifo") ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); else std::ofstream(file, std::ios::binary) << c.content;
        EXPECT_EQ(store.read(c.item).error, 0) << c.name;
        EXPECT_FALSE(c.item == keyItem ? store.loadPinnedKey().has_value() : c.item == hostItem ? store.loadHost().has_value() : !notFound(store)) << c.name;
        store.storeHost("10.0.0.1");
        EXPECT_EQ(store.loadHost(), "10.0.0.1") << c.name;
    }
}

// A writer that crashed between making its temporary file and renaming it left the file
// behind (it may hold a private key); the next write clears it, but never a file another
// writer is still working on.
TEST(CredentialStore, LeftoversOfACrashedWriteAreRemoved)
{
    const char* inUse = ".com.korbith.telvanto.tvhost.q9W8e7"; // its writer holds it locked
    const struct { const char* name; bool removed; } rows[] = {
        {".Telvanto client.Ab12Cd", true}, {inUse, false}, {".Telvanto client.Ab12Cd.old", false}, {".hidden", false}, {"notes.txt", false}};
    TempDir temp;
    const CredentialStore store(temp.path());
    for (const auto& row : rows) std::ofstream(temp / row.name) << "-----BEGIN PRIVATE KEY-----\n";
    const int held = ::open((temp / inUse).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    store.storeHost("10.0.0.2");
    for (const auto& row : rows) EXPECT_EQ(fs::exists(temp / row.name), !row.removed) << row.name;
    ::close(held);
}

TEST(CredentialStore, DefaultDirectoryFollowsTheEnvironment)
{
    const struct { const char *dataDir, *xdg, *expected; } cases[] = {
        {"/tmp/profile2", "/x", "/tmp/profile2"}, {nullptr, "/x/data", "/x/data/telvanto"},
        {"", "relative", "/home/a/.local/share/telvanto"}, {nullptr, nullptr, "/home/a/.local/share/telvanto"}};
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const auto set = [](const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); };
    for (const auto& c : cases) {
        set("TELVANTO_DATA_DIR", c.dataDir), set("XDG_DATA_HOME", c.xdg), set("HOME", "/home/a");
        EXPECT_EQ(CredentialStore::defaultDirectory(), c.expected);
    }
    set("HOME", savedHome.c_str());
}


TEST(ClientIdentity, CommonNameRules)
{
    std::string accented; // 33 characters, each with a combining mark that stays with its letter
    for (int i = 0; i < 33; ++i) accented += "e\xCC\x81";
    const struct { std::string device; const char* pattern; } cases[] = {
        {"  Jana's laptop\t", "Telvanto Jana's laptop [0-9A-F]{4}"}, {"    ", "Telvanto [0-9A-F]{4}"}, {accented, "Telvanto (e\xCC\x81){32} [0-9A-F]{4}"}};
    for (const auto& c : cases) EXPECT_TRUE(std::regex_match(commonName(c.device), std::regex(c.pattern))) << c.device;
}

// UTCTime reads years 50-99 as 19xx, so dates from 2050 on are written as GeneralizedTime.
TEST(ClientIdentity, CertificateFieldsReadBack)
{
    EVP_PKEY* key = EVP_RSA_gen(1024);
    Bytes publicKeyDer(static_cast<std::size_t>(i2d_PublicKey(key, nullptr)));
    unsigned char* out = publicKeyDer.data();
    i2d_PublicKey(key, &out);
    const struct { std::time_t now; const char *notBefore, *notAfter; /* one day back, 7 300 days ahead */ } rows[] = {
        {1893887999, "300104235959Z", "491231235959Z"}, {1893888000, "300105000000Z", "20500101000000Z"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.now);
        const Bytes der = selfSignedCertificate(key, publicKeyDer, "Telvanto obývačka 1A2B", std::chrono::system_clock::from_time_t(row.now));
        const unsigned char* p = der.data();
        X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_TRUE(cert);
        // Signed by its own key, v3 without extensions, SHA-256 with RSA, issued by its subject.
        EXPECT_EQ(std::tuple(X509_verify(cert, key), X509_get_version(cert), X509_get_ext_count(cert), X509_get_signature_nid(cert), X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert))),
                  std::tuple(1, 2L, 0, NID_sha256WithRSAEncryption, 0));
        const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
        EXPECT_EQ(std::pair(ASN1_STRING_length(serial), ASN1_STRING_get0_data(serial)[0] & 0x81), std::pair(8, 0x01)); // 8 bytes, positive, not zero
        for (const auto& [time, text] : {std::pair{X509_get0_notBefore(cert), std::string(row.notBefore)}, std::pair{X509_get0_notAfter(cert), std::string(row.notAfter)}}) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)), static_cast<std::size_t>(ASN1_STRING_length(time))), text);
            EXPECT_EQ(ASN1_STRING_type(time), text.size() == 13 ? V_ASN1_UTCTIME : V_ASN1_GENERALIZEDTIME) << text;
        }
        X509_free(cert);
        EXPECT_EQ((ClientIdentity{der, {}}).publicKey().pkcs1(), publicKeyDer);
    }
    EVP_PKEY_free(key);
}

// An identity named just "Telvanto" comes from an earlier version: remote connections keep
// using it, pairing replaces it with one named after the device.
TEST(ClientIdentity, StoredIdentityLifecycle)
{
    TempDir temp;
    const CredentialStore store(temp.path());
    createIdentity(store, "Telvanto");
    const ClientIdentity old = loadOrCreateIdentity(store, "desk");
    EXPECT_EQ(old.subjectSummary(), "Telvanto");
    const ClientIdentity paired = identityForPairing(store, "desk");
    EXPECT_TRUE(std::regex_match(paired.subjectSummary(), std::regex("Telvanto desk [0-9A-F]{4}")));
    EXPECT_EQ(identityForPairing(store, "other").certificateDer, paired.certificateDer);
    EXPECT_EQ(loadOrCreateIdentity(store, "other").privateKeyDer, paired.privateKeyDer);
    EXPECT_EQ(der::stripLeadingZeros(paired.publicKey().modulus).size(), 256u); // a 2048-bit key

    deleteIdentity(store);
    EXPECT_TRUE(notFound(store));
    deleteIdentity(store); // deleting nothing is fine
}

TEST(ClientIdentity, ErrorsCarryTheirExactTexts)
{
    TempDir temp;
    fs::create_directories(temp / "item is a directory/Telvanto client"), fs::create_directory_symlink(temp / "removed", temp / "dangling link");
    std::ofstream(temp / "file") << "x";
    // EISDIR, ENOTDIR, and nothing stored with nowhere to store it; the text is what the user sees.
    const struct { const char *directory, *message; } cases[] = {
        {"item is a directory", "kľúčenka nedostupná (21)"}, {"file/telvanto", "kľúčenka nedostupná (20)"}, {"dangling link/telvanto", "add certificate: 2"}};
    for (const auto& c : cases) {
        std::string seen = "no error";
        try { identityForPairing(CredentialStore(temp / c.directory), "desk"); } catch (const IdentityError& e) { seen = e.message() + " as " + e.text(); }
        EXPECT_EQ(seen, c.message + std::string(" as keychain(\"") + c.message + "\")") << c.directory;
    }
}
