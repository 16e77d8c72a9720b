#pragma once

#include <openssl/types.h>

// The OpenSSL algorithms of the shared routines, fetched once per process from
// a private library context that loads the "default" and "legacy" providers:
// single DES lives only in the legacy provider, and loading it into the
// process-wide context would change what every other OpenSSL user sees.
// Each call throws TZarnException when the algorithm cannot be had.
namespace crypto {

const EVP_CIPHER* DesEcb();
const EVP_MD* Md5();
const EVP_MD* Sha1();

} // namespace crypto
