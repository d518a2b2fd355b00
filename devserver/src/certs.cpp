/*
 * Keeps a local certificate authority and a localhost server certificate signed by it as PEM files
 * in one directory, reusing what is there until it nears expiry. The authority is settled first,
 * because replacing it makes the old server certificate worthless. OpenSSL objects are held by
 * unique_ptr with a shared deleter, and most failures leave through fail as a runtime_error, so a
 * caller gets either usable paths or an exception.
 */
#include "certs.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace {

// One deleter for several OpenSSL types: the pointer's type picks the overload and with it the
// matching free function.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

// Marked noreturn so that the code after a failed check can rely on the checked pointer being set.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("certificate: " + what);
}

bool exists(const std::string& path)
{
    // Any stat failure counts as absent, not just a missing file, and a directory of that name
    // counts as present.
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

Key make_key()
{
    // The steps depend on their order, which the chain of || keeps: the context must be set up for
    // key generation before the curve can be chosen, and the curve chosen before the key is made.
    // The first failure stops the rest.
    std::unique_ptr<EVP_PKEY_CTX, Free> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx.get(), NID_X9_62_prime256v1) <= 0 ||
        EVP_PKEY_keygen(ctx.get(), &key) <= 0)
        fail("key generation");
    return Key(key);
}

// The context gives OpenSSL both certificates, as some values are computed from them: "hash" from
// the subject's public key, "keyid" from the issuer's key identifier. The key must therefore be
// set before this is called. The certificate takes a copy of the extension, so the local one is
// freed here.
void add_ext(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    if (!ext || !X509_add_ext(cert, ext.get(), -1))
        fail(std::string("extension ") + OBJ_nid2sn(nid));
}

// Without an issuer the result is a self-signed authority; with one it is a server certificate
// signed by issuer_key. Both paths share the fields up to the extensions.
Cert make_cert(EVP_PKEY* key, const char* common_name, long days, X509* issuer, EVP_PKEY* issuer_key)
{
    Cert cert(X509_new());
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    std::unique_ptr<BIGNUM, Free> serial(BN_new());
    // Random, as certificates from one issuer must differ in serial number; 120 bits stay within
    // the 20 bytes the standard allows.
    BN_rand(serial.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()));
    // Starting an hour back lets a client whose clock is a little slow accept a certificate just
    // made.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tevano Dev"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                               0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // Added first: the authority's identifier has to exist by the time a server certificate copies
    // it as its "keyid".
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        // With pathlen:0 this authority can sign server certificates but no further authority
        // below it.
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients check the host name against this list rather than the common name, so a new name
        // or address to serve must be added here.
        add_ext(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    }
    // Signing comes last because the signature covers everything set above; a later change would
    // break it.
    if (!X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()))
        fail("signing");
    return cert;
}

FILE* open_private(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        fail("cannot write " + path);
    // The mode is narrowed before the caller writes any key bytes, also when the file already
    // existed with a wider one.
    chmod(path.c_str(), 0600);
    return f;
}

void write_key(const std::string& path, EVP_PKEY* key)
{
    FILE* f = open_private(path);
    // No cipher is given, so the key is stored unencrypted and the file mode is what guards it.
    const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    if (!ok)
        fail("cannot write " + path);
}

// Writes the certificates in the order given. In a chain file the server's own must come first,
// followed by its issuer.
void write_certs(const std::string& path, std::initializer_list<X509*> certs)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        fail("cannot write " + path);
    bool ok = true;
    for (X509* c : certs)
        ok = ok && PEM_write_X509(f, c);
    std::fclose(f);
    if (!ok)
        fail("cannot write " + path);
}

Key read_key(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        fail("cannot read " + path);
    Key key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    if (!key)
        fail("bad key in " + path);
    return key;
}

Cert read_cert(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        fail("cannot read " + path);
    // Reads just the first certificate in the file, which in the server's chain file is the leaf.
    Cert cert(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    if (!cert)
        fail("bad certificate in " + path);
    return cert;
}

// Also true for a certificate that has already expired.
bool expires_within(X509* cert, long days)
{
    std::time_t limit = std::time(nullptr) + days * 24 * 3600;
    return X509_cmp_time(X509_get0_notAfter(cert), &limit) < 0;
}

} // namespace

CertPaths ensure_certificates(const std::string& dir)
{
    CertPaths paths{dir + "/ca.pem", dir + "/server.pem", dir + "/server-key.pem"};
    const std::string ca_key_path = dir + "/ca-key.pem";

    Key ca_key;
    Cert ca;
    // The authority is usable only as a pair. If either file is missing, both are made anew.
    if (exists(paths.ca_cert) && exists(ca_key_path)) {
        ca_key = read_key(ca_key_path);
        ca = read_cert(paths.ca_cert);
    }
    bool new_ca = false;
    if (!ca || expires_within(ca.get(), 30)) {
        ca_key = make_key();
        ca = make_cert(ca_key.get(), "Tevano Dev Local CA", 3650, nullptr, nullptr);
        write_key(ca_key_path, ca_key.get());
        write_certs(paths.ca_cert, {ca.get()});
        new_ca = true;
    }

    // A new authority forces a new leaf, since the old one was signed with a key clients can no
    // longer check against ca.pem. The expiry is looked at only when both files exist, so
    // read_cert isn't called on a missing one.
    bool need_leaf = new_ca || !exists(paths.server_cert) || !exists(paths.server_key);
    if (!need_leaf)
        need_leaf = expires_within(read_cert(paths.server_cert).get(), 30);
    if (need_leaf) {
        // Browsers refuse leaves valid for more than 398 days.
        Key key = make_key();
        // 397 days stays a day below that limit; the 30-day check above renews it after about a
        // year.
        Cert leaf = make_cert(key.get(), "localhost", 397, ca.get(), ca_key.get());
        write_key(paths.server_key, key.get());
        write_certs(paths.server_cert, {leaf.get(), ca.get()});
    }
    return paths;
}
