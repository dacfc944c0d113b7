/*
 * Stops the build if the name buffer is no longer 32 bytes.
 */
#include "engine/render/texture_record.h"

namespace RZ {

static_assert(sizeof(CTextureRecord::m_Name) == 32, "the name field holds 31 characters and a terminator");

}  // namespace RZ
