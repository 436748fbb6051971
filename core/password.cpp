#include "core/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace core {

namespace {

constexpr char kMark = '$';
constexpr int kSaltChars = 4;
constexpr int kDigestChars = 10;  // 60 bits
constexpr int kStoredLength = 1 + kSaltChars + kDigestChars;
constexpr int kRounds = 200000;
constexpr char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool inAlphabet(QChar c) {
    const char16_t u = c.unicode();
    return u == '.' || u == '/' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Six bits per character, most significant first.
QByteArray encode(uint64_t bits, int chars) {
    QByteArray out(chars, '.');
    for (int i = chars - 1; i >= 0; --i) {
        out[i] = kAlphabet[bits & 63];
        bits >>= 6;
    }
    return out;
}

QByteArray digestOf(const QString& password, const QByteArray& salt) {
    const QByteArray secret = password.toUpper().toUtf8();
    std::array<unsigned char, 8> key{};
    if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), kRounds, EVP_sha256(), static_cast<int>(key.size()),
                          key.data()) != 1)
        throw std::runtime_error("The password form could not be computed");
    uint64_t bits = 0;
    for (unsigned char byte : key)
        bits = (bits << 8) | byte;
    return encode(bits >> (64 - 6 * kDigestChars), kDigestChars);
}

// Equal in time that depends only on the lengths: both sides are reduced to SHA-256 digests first.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    std::array<unsigned char, 32> da{}, db{};
    EVP_Digest(a.constData(), static_cast<size_t>(a.size()), da.data(), nullptr, EVP_sha256(), nullptr);
    EVP_Digest(b.constData(), static_cast<size_t>(b.size()), db.data(), nullptr, EVP_sha256(), nullptr);
    return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

}  // namespace

QString hashPassword(const QString& password) {
    if (password.isEmpty())
        return {};
    std::array<unsigned char, 3> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
        throw std::runtime_error("No random numbers are available for the password form");
    const QByteArray salt =
        encode((uint64_t{random[0]} << 16) | (uint64_t{random[1]} << 8) | random[2], kSaltChars);
    return QString::fromLatin1(kMark + salt + digestOf(password, salt));
}

bool isPasswordHash(const QString& stored) {
    if (stored.size() != kStoredLength || stored[0] != QLatin1Char(kMark))
        return false;
    for (int i = 1; i < stored.size(); ++i)
        if (!inAlphabet(stored[i]))
            return false;
    return true;
}

PasswordCheck checkPassword(const QString& typed, const QString& stored) {
    if (stored.isEmpty())
        return PasswordCheck::Right;
    if (isPasswordHash(stored)) {
        const QByteArray salt = stored.mid(1, kSaltChars).toLatin1();
        const QByteArray expected = stored.mid(1 + kSaltChars).toLatin1();
        return sameSecret(digestOf(typed, salt), expected) ? PasswordCheck::Right : PasswordCheck::Wrong;
    }
    return sameSecret(typed.toUpper().toUtf8(), stored.toUpper().toUtf8()) ? PasswordCheck::RightClearText
                                                                           : PasswordCheck::Wrong;
}

}  // namespace core
