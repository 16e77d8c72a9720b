/*
 * Loads both providers and fetches the algorithms while one function-local static is constructed,
 * then lends out pointers into it. A failed load or fetch only leaves a null there; require turns
 * it into the exception at the call, so without the legacy provider DES throws while the hashes
 * still work.
 */
#include "CryptoProviders.h"

#include "TZarnException.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

namespace crypto {
namespace {

struct Providers {
    OSSL_LIB_CTX* context = nullptr;
    OSSL_PROVIDER* defaults = nullptr;
    OSSL_PROVIDER* legacy = nullptr;
    EVP_CIPHER* desEcb = nullptr;
    EVP_MD* md5 = nullptr;
    EVP_MD* sha1 = nullptr;

    Providers()
    {
        context = OSSL_LIB_CTX_new();
        if (!context)
            return;
        defaults = OSSL_PROVIDER_load(context, "default");
        legacy = OSSL_PROVIDER_load(context, "legacy");
        if (legacy)
            desEcb = EVP_CIPHER_fetch(context, "DES-ECB", nullptr);
        if (defaults) {
            md5 = EVP_MD_fetch(context, "MD5", nullptr);
            sha1 = EVP_MD_fetch(context, "SHA1", nullptr);
        }
    }
    ~Providers()
    {
        // The algorithms go before the providers that implement them, and the context that holds
        // both goes last.
        EVP_CIPHER_free(desEcb);
        EVP_MD_free(md5);
        EVP_MD_free(sha1);
        if (legacy)
            OSSL_PROVIDER_unload(legacy);
        if (defaults)
            OSSL_PROVIDER_unload(defaults);
        OSSL_LIB_CTX_free(context);
    }
    Providers(const Providers&) = delete;
    Providers& operator=(const Providers&) = delete;
};

const Providers& providers()
{
    // The language runs this construction once even when threads arrive together. The pointers
    // stay owned here, so callers must not free them.
    static const Providers p;
    return p;
}

template <typename T>
const T* require(const T* algorithm, const char* name)
{
    if (!algorithm)
        throw TZarnException(QStringLiteral("%1 is not available from OpenSSL").arg(QLatin1String(name)));
    return algorithm;
}

} // namespace

const EVP_CIPHER* DesEcb()
{
    return require(providers().desEcb, "DES-ECB (legacy provider)");
}

const EVP_MD* Md5()
{
    return require(providers().md5, "MD5");
}

const EVP_MD* Sha1()
{
    return require(providers().sha1, "SHA-1");
}

} // namespace crypto
