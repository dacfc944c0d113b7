/*
 * Keeps one shared set of start-up values, which ApplySystemSettings overwrites and the getters
 * read. ReadSystemSettings only opens the parameter file and passes it on. Until that happens the
 * initialisers of SystemValues answer, so the getters work at any time.
 */
#include "engine/foundation/text/system_settings.h"

#include "engine/foundation/param_file.h"

namespace {

struct SystemValues {
  int32_t languageCount = 1;
  int32_t defaultLanguage = 1;
  CSmallString textName{"text_system"};
  CSmallString fontName{"font"};
  bool brandFirst = false;
};

SystemValues& Values() {
  static SystemValues v;
  return v;
}

}  // namespace

void ApplySystemSettings(const RZ::CParamFile& file) {
  SystemValues& v = Values();
  const int32_t count = file.GetInt("COUNT_LANGUAGE", 0, 1);
  v.languageCount = count < 1 ? 1 : count;  // no language at all would leave nothing to cycle through
  // Not checked against the count here; LoadTextTable turns a value outside the languages into 0.
  v.defaultLanguage = file.GetInt("DEFAULT_LANGUAGE", 0, 1);
  v.fontName = file.GetQuotedText("FONT_NAME");
  v.textName = file.GetQuotedText("TEXT_NAME");
  v.brandFirst = file.HasKey("DISPLAY_BRISVEL_FIRST", 0);
}

void ReadSystemSettings() {
  RZ::CParamFile file("system.txt");
  ApplySystemSettings(file);
}

int32_t GetLanguageCount() { return Values().languageCount; }
int32_t GetDefaultLanguage() { return Values().defaultLanguage; }
// The reference is to the shared object, so a later apply or reset changes what it shows.
const CSmallString& GetTextTableName() { return Values().textName; }
const CSmallString& GetDefaultFontName() { return Values().fontName; }
bool IsBrandSplashFirst() { return Values().brandFirst; }

void ResetSystemSettings() { Values() = SystemValues(); }
