/*
 * Compares decoded bytes with their listing and stops at the first difference; a listing without
 * size, well-formed MD5 or SHA-256 accepts any bytes.
 */
#include "core/listed_content.h"

#include "core/file_digest.h"

ListedContent::Mismatch ListedContent::mismatch(qint64 decoded_size, const QString &md5_hex,
                                                const QString &sha256_hex) const
{
    if (size >= 0 && decoded_size != size)
        return Mismatch::Size;
    if (file_digest::is_md5_hex(md5) && !file_digest::matches(md5, md5_hex))
        return Mismatch::Md5;
    if (!sha256.isEmpty() && sha256_hex != sha256)
        return Mismatch::Sha256;
    return Mismatch::None;
}
