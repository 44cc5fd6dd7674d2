/* SQLCipher's page cipher on Windows' own cryptography (CNG, bcrypt.dll), so
** that the Windows build needs no OpenSSL. It does what SQLCipher 3.4's
** OpenSSL provider does with its defaults: AES-256-CBC without padding,
** HMAC-SHA1, PBKDF2-HMAC-SHA1 and the system's random generator, so a store
** written on one system opens on the other. scripts/windows-deps compiles it
** into libsqlcipher.a and lets sqlcipher_activate() pick it. */
#define SQLITE_HAS_CODEC 1
#include <windows.h>
/* <bcrypt.h> needs the types of <windows.h> first. */
#include <bcrypt.h>
#include <string.h>

#include "sqlcipher.h"
#include "sqlite3.h"

#define CNG_KEY_SZ 32
#define CNG_BLOCK_SZ 16
#define CNG_HMAC_SZ 20

/* Opened on the first activation, closed after the last deactivation. */
static BCRYPT_ALG_HANDLE cng_aes = NULL;
static BCRYPT_ALG_HANDLE cng_hmac_sha1 = NULL;
static int cng_activations = 0;

static void cng_close(void) {
  if (cng_aes != NULL) BCryptCloseAlgorithmProvider(cng_aes, 0);
  if (cng_hmac_sha1 != NULL) BCryptCloseAlgorithmProvider(cng_hmac_sha1, 0);
  cng_aes = NULL;
  cng_hmac_sha1 = NULL;
}

static int cng_activate(void* ctx) {
  int rc = SQLITE_OK;
  (void)ctx;
  sqlite3_mutex_enter(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MASTER));
  if (cng_activations == 0) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&cng_aes, BCRYPT_AES_ALGORITHM, NULL, 0)) ||
        !BCRYPT_SUCCESS(BCryptSetProperty(cng_aes, BCRYPT_CHAINING_MODE, (PUCHAR)BCRYPT_CHAIN_MODE_CBC,
                                          sizeof(BCRYPT_CHAIN_MODE_CBC), 0)) ||
        !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&cng_hmac_sha1, BCRYPT_SHA1_ALGORITHM, NULL,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
      cng_close();
      rc = SQLITE_ERROR;
    }
  }
  if (rc == SQLITE_OK) cng_activations++;
  sqlite3_mutex_leave(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MASTER));
  return rc;
}

static int cng_deactivate(void* ctx) {
  (void)ctx;
  sqlite3_mutex_enter(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MASTER));
  if (cng_activations > 0 && --cng_activations == 0) cng_close();
  sqlite3_mutex_leave(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MASTER));
  return SQLITE_OK;
}

static const char* cng_get_provider_name(void* ctx) {
  (void)ctx;
  return "cng";
}

static const char* cng_get_provider_version(void* ctx) {
  (void)ctx;
  return "bcrypt";
}

/* The system generator takes no seed from the caller. */
static int cng_add_random(void* ctx, void* buffer, int length) {
  (void)ctx;
  (void)buffer;
  (void)length;
  return SQLITE_OK;
}

static int cng_random(void* ctx, void* buffer, int length) {
  (void)ctx;
  if (length < 0) return SQLITE_ERROR;
  return BCRYPT_SUCCESS(BCryptGenRandom(NULL, (PUCHAR)buffer, (ULONG)length, BCRYPT_USE_SYSTEM_PREFERRED_RNG))
             ? SQLITE_OK
             : SQLITE_ERROR;
}

static int cng_hmac(void* ctx, unsigned char* hmac_key, int key_sz, unsigned char* in, int in_sz,
                    unsigned char* in2, int in2_sz, unsigned char* out) {
  BCRYPT_HASH_HANDLE hash = NULL;
  int ok;
  (void)ctx;
  if (key_sz < 0 || in_sz < 0 || in2_sz < 0) return SQLITE_ERROR;
  ok = BCRYPT_SUCCESS(BCryptCreateHash(cng_hmac_sha1, &hash, NULL, 0, hmac_key, (ULONG)key_sz, 0)) &&
       (in_sz == 0 || BCRYPT_SUCCESS(BCryptHashData(hash, in, (ULONG)in_sz, 0))) &&
       (in2_sz == 0 || BCRYPT_SUCCESS(BCryptHashData(hash, in2, (ULONG)in2_sz, 0))) &&
       BCRYPT_SUCCESS(BCryptFinishHash(hash, out, CNG_HMAC_SZ, 0));
  if (hash != NULL) BCryptDestroyHash(hash);
  return ok ? SQLITE_OK : SQLITE_ERROR;
}

static int cng_kdf(void* ctx, const unsigned char* pass, int pass_sz, unsigned char* salt, int salt_sz,
                   int workfactor, int key_sz, unsigned char* key) {
  (void)ctx;
  if (pass_sz < 0 || salt_sz < 0 || workfactor <= 0 || key_sz < 0) return SQLITE_ERROR;
  return BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(cng_hmac_sha1, (PUCHAR)pass, (ULONG)pass_sz, salt,
                                              (ULONG)salt_sz, (ULONGLONG)workfactor, key, (ULONG)key_sz, 0))
             ? SQLITE_OK
             : SQLITE_ERROR;
}

/* mode 1 encrypts, 0 decrypts; in_sz is a whole number of blocks. CNG
** updates the IV it is given, so it gets a copy: SQLCipher's IV lives in the
** page it has just written or read. */
static int cng_cipher(void* ctx, int mode, unsigned char* key, int key_sz, unsigned char* iv,
                      unsigned char* in, int in_sz, unsigned char* out) {
  BCRYPT_KEY_HANDLE handle = NULL;
  UCHAR chain[CNG_BLOCK_SZ];
  ULONG done = 0;
  int ok;
  (void)ctx;
  if (key_sz != CNG_KEY_SZ || in_sz < 0 || in_sz % CNG_BLOCK_SZ != 0) return SQLITE_ERROR;
  memcpy(chain, iv, sizeof chain);
  ok = BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(cng_aes, &handle, NULL, 0, key, (ULONG)key_sz, 0));
  if (ok && mode == 1) {
    ok = BCRYPT_SUCCESS(
        BCryptEncrypt(handle, in, (ULONG)in_sz, NULL, chain, sizeof chain, out, (ULONG)in_sz, &done, 0));
  } else if (ok) {
    ok = BCRYPT_SUCCESS(
        BCryptDecrypt(handle, in, (ULONG)in_sz, NULL, chain, sizeof chain, out, (ULONG)in_sz, &done, 0));
  }
  if (handle != NULL) BCryptDestroyKey(handle);
  SecureZeroMemory(chain, sizeof chain);
  return ok && done == (ULONG)in_sz ? SQLITE_OK : SQLITE_ERROR;
}

/* The one cipher of SQLCipher 3.4's default; any other is refused, as the
** OpenSSL provider refuses a name its library does not know. */
static int cng_set_cipher(void* ctx, const char* cipher_name) {
  (void)ctx;
  return sqlite3_stricmp(cipher_name, "aes-256-cbc") == 0 ? SQLITE_OK : SQLITE_ERROR;
}

static const char* cng_get_cipher(void* ctx) {
  (void)ctx;
  return "aes-256-cbc";
}

static int cng_get_key_sz(void* ctx) {
  (void)ctx;
  return CNG_KEY_SZ;
}

static int cng_get_iv_sz(void* ctx) {
  (void)ctx;
  return CNG_BLOCK_SZ;
}

static int cng_get_block_sz(void* ctx) {
  (void)ctx;
  return CNG_BLOCK_SZ;
}

static int cng_get_hmac_sz(void* ctx) {
  (void)ctx;
  return CNG_HMAC_SZ;
}

/* A context holds nothing: the cipher is fixed and the handles are shared. */
static int cng_ctx_copy(void* target_ctx, void* source_ctx) {
  (void)target_ctx;
  (void)source_ctx;
  return SQLITE_OK;
}

static int cng_ctx_cmp(void* c1, void* c2) {
  (void)c1;
  (void)c2;
  return 1;
}

static int cng_ctx_init(void** ctx) {
  int rc;
  *ctx = sqlcipher_malloc(sizeof(int));
  if (*ctx == NULL) return SQLITE_NOMEM;
  rc = cng_activate(*ctx);
  if (rc != SQLITE_OK) {
    sqlcipher_free(*ctx, sizeof(int));
    *ctx = NULL;
  }
  return rc;
}

static int cng_ctx_free(void** ctx) {
  cng_deactivate(*ctx);
  sqlcipher_free(*ctx, sizeof(int));
  return SQLITE_OK;
}

static int cng_fips_status(void* ctx) {
  (void)ctx;
  return 0;
}

int sqlcipher_cng_setup(sqlcipher_provider* p) {
  p->activate = cng_activate;
  p->deactivate = cng_deactivate;
  p->get_provider_name = cng_get_provider_name;
  p->random = cng_random;
  p->hmac = cng_hmac;
  p->kdf = cng_kdf;
  p->cipher = cng_cipher;
  p->set_cipher = cng_set_cipher;
  p->get_cipher = cng_get_cipher;
  p->get_key_sz = cng_get_key_sz;
  p->get_iv_sz = cng_get_iv_sz;
  p->get_block_sz = cng_get_block_sz;
  p->get_hmac_sz = cng_get_hmac_sz;
  p->ctx_copy = cng_ctx_copy;
  p->ctx_cmp = cng_ctx_cmp;
  p->ctx_init = cng_ctx_init;
  p->ctx_free = cng_ctx_free;
  p->add_random = cng_add_random;
  p->fips_status = cng_fips_status;
  p->get_provider_version = cng_get_provider_version;
  return SQLITE_OK;
}
