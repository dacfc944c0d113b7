// The start-up parameters of "Data\Parameters\system.txt": the number of languages, the default
// language, the names of the text table and of the default font, and whether the brand splash
// comes first.
#pragma once

#include <cstdint>

#include "engine/foundation/small_string.h"

namespace RZ {
class CParamFile;
}

// Reads "system.txt" into the values below (called first of all at start).
void ReadSystemSettings();
// The same from a parameter file already read (for tests and tools).
void ApplySystemSettings(const RZ::CParamFile& file);

// "COUNT_LANGUAGE": 1 before "system.txt" is read, never below 1.
int32_t GetLanguageCount();
// "DEFAULT_LANGUAGE": the column used while the settings hold no "lang"; 1 when absent.
int32_t GetDefaultLanguage();
// "TEXT_NAME": "text_system" before "system.txt" is read, empty when it lacks the key.
const CSmallString& GetTextTableName();
// "FONT_NAME": "font" before "system.txt" is read, empty when it lacks the key.
const CSmallString& GetDefaultFontName();
// "DISPLAY_BRISVEL_FIRST" is present.
bool IsBrandSplashFirst();

// Back to the values before "system.txt" was read. For tests.
void ResetSystemSettings();
