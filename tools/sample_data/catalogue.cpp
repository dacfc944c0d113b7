/*
 * Builds two fixed lists: the data files the game needs, each with its kind and a note on who uses
 * it, and the keys its text table must hold. Families of numbered or similar names are generated
 * by loops, and the rest are written out one by one. Each list is made on the first call of its
 * accessor and kept for the rest of the run, so callers share one copy. The names are plain data,
 * and nothing here opens a file or checks that it exists.
 */
#include "tools/sample_data/catalogue.h"

namespace qimdata {
namespace {

// Takes the strings by value and moves them into the entry, so temporaries built by the callers
// are not copied again. It appends without looking for duplicates: a path added twice would be
// listed twice, which is why a file with several users has one entry naming them all.
void Add(std::vector<RequiredFile>& v, std::string path, FileKind kind, std::string user) {
  v.push_back({std::move(path), kind, std::move(user)});
}

// Entries come out in the order of the calls below, grouped by kind. Paths are relative, start at
// Data and use backslashes, doubled in the source because of C++ escaping.
std::vector<RequiredFile> BuildFiles() {
  std::vector<RequiredFile> v;
  using K = FileKind;
  // These first eight entries spell out their whole path, as they are spread over several folders
  // and kinds. The later groups each share one folder and one kind, which a small helper supplies.
  Add(v, "Data\\Parameters\\system.txt", K::kParameters, "start-up: languages, text table and font names");
  Add(v, "Data\\Fonts\\FontSetup.txt", K::kFontSetup, "font system start: the fonts loaded and their pages");
  Add(v, "Data\\Fonts\\default.fnt", K::kFont, "every screen: the default face and the large style");
  Add(v, "Data\\Fonts\\small.fnt", K::kFont, "small text styles (11 points and less)");
  Add(v, "Data\\Fonts\\default_bold.fnt", K::kFont, "bold styles (faces mapped to default_bold)");
  Add(v, "Data\\TextSystem\\text_system.txt", K::kTextTable, "every screen: texts in English and French");
  Add(v, "Data\\Html\\problems_eng.html", K::kHtml, "start-up failure: the problems page in English");
  Add(v, "Data\\Html\\problems_frc.html", K::kHtml, "start-up failure: the problems page in French");

  // The name may carry a subfolder: "Interface\\no.dds" becomes Data\Textures\Interface\no.dds. It
  // takes strings rather than character pointers because many names below are put together in
  // loops. The helper captures v by reference, so it is usable only inside this function.
  const auto tex = [&](const std::string& name, const std::string& user) {
    Add(v, "Data\\Textures\\" + name, K::kTexture, user);
  };
  tex("noise.dds", "engine start; intro TV screen noise");
  tex("shadmap.dds", "shared shadow projector: presenter, runner, gifts, ball");
  tex("gradiant.dds", "score bar time gauge");
  tex("square_button.dds", "panel frames style 0: menus, dialogs, HUD, carousel");
  tex("square_button_hole.dds", "panel frames style 1");
  tex("square_button_frame.dds", "panel frames style 2; scene driver");
  tex("square_button_hole_h.dds", "panel frames style 4 (highlighted)");
  tex("square_button_frame_h.dds", "panel frames style 5 (highlighted)");
  tex("camera_lens.dds", "photo countdown panel");
  tex("mouse.dds", "blinking mouse hint");
  tex("time_border.dds", "score bar frame");
  tex("key_alpha.dds", "motion keys: fill mask");
  tex("key_empty.dds", "motion keys: body");
  tex("key_full.dds", "motion keys: fill");
  tex("key_left.dds", "key panel: left arrow icon");
  tex("key_right.dds", "key panel: right arrow icon");
  tex("1.dds", "key panel: level key icon");
  tex("key_camera.dds", "Filters, MadMirror: photo key icon");
  tex("mouse_ptr.dds", "mouse pointer");
  tex("man_no_arms.dds", "camera view: guide silhouette (RunningMan)");
  tex("border.dds", "camera view border; carousel; scene driver");
  tex("border_circle.dds", "camera view: sprite ring");
  tex("lutin.dds", "camera view: sprite");
  tex("blue.dds", "main menu, dialog, options, chooser backgrounds; YellowVsRed");
  tex("batteryb.dds", "battery gauge");
  tex("border_highlited.dds", "carousel (loaded)");
  tex("eau.dds", "water materials on devices without bump textures");
  // Tiles count from 0, giving brisvel_0.dds to brisvel_3.dds. Numbering differs between families,
  // so check the loop bounds before changing one: the meteors further down start at 1.
  for (int i = 0; i < 4; ++i) tex("brisvel_" + std::to_string(i) + ".dds", "brand splash tile");
  tex("white.dds", "intro full-screen pass");
  tex("blue_intro.dds", "intro backdrop");
  tex("vantrel.dds", "intro logo box");
  tex("Interface\\no.dds", "tutorial page 2; Memory wrong mark");
  tex("Interface\\yes.dds", "Memory right mark");
  tex("htp_shape.dds", "tutorial page 1 silhouette");
  // The picture of a game is named after its text key: the same eleven GAME_ names appear in
  // BuildKeys. A game added to or removed from one list needs the same change in the other.
  for (const char* g :
       {"GAME_BUBBLES_MAZE", "GAME_WALL_OF_HORROR", "GAME_ASTEROID", "GAME_YELLOW_VS_RED", "GAME_RUNNING_MAN",
        "GAME_FILTERS", "GAME_TAQUIN", "GAME_CLEAN_SCREEN", "GAME_BABALLE", "GAME_MEMORY", "GAME_SOAP_BUBBLE"})
    tex(std::string("Games\\") + g + ".dds", "carousel game picture");
  tex("herbe.dds", "YellowVsRed, Baballe grass");
  tex("stripes_blue.dds", "CleanScreen zone overlay");
  tex("mask_clean_screen.dds", "CleanScreen zone mask");
  tex("snow_tut.dds", "CleanScreen panel scene");
  tex("galaxy.dds", "RunningMan backdrop");
  tex("galaxy2.dds", "Asteroid backdrop over the camera picture");
  for (int i = 1; i <= 3; ++i) tex("Asteroid\\meteor_" + std::to_string(i) + ".dds", "Asteroid meteors");
  tex("Asteroid\\explosion.dds", "Asteroid explosions");
  // Each zone has two pictures, normal and hit, so three passes add six files. The numbers 0 to 2
  // are also those of the exclusion masks added further down.
  for (int i = 0; i < 3; ++i) {
    tex("Asteroid\\exclusion_off_" + std::to_string(i) + ".dds", "Asteroid level 3 zone");
    tex("Asteroid\\exclusion_on_" + std::to_string(i) + ".dds", "Asteroid level 3 zone, hit");
  }
  tex("bubble_blue.dds", "BubblesMaze");
  tex("bubble_red.dds", "BubblesMaze");
  tex("Soap_bubble.dds", "SoapBubble bubbles");
  tex("gift.dds", "SoapBubble gifts");
  tex("cloud_0.dds", "SoapBubble clouds");
  tex("cloud_1.dds", "SoapBubble clouds");
  // The 0 belongs to the fixed part of the name, so the files are Memory00.dds to Memory03.dds.
  // This gives two digits only while i stays below 10.
  for (int i = 0; i < 4; ++i) tex("Memory\\Memory0" + std::to_string(i) + ".dds", "Memory fruits");
  tex("taquin_square.dds", "Taquin tile frame");
  tex("arrow.dds", "Taquin arrows");
  tex("arrow_empty.dds", "Taquin arrows");
  tex("Puzzle\\qim.dds", "Taquin: first picture");
  tex("Puzzle\\lighthouse.dds", "Taquin: stock picture");
  tex("Puzzle\\balloons.dds", "Taquin: stock picture");
  tex("Cleaner\\mountains.dds", "CleanScreen: stock picture");
  tex("Cleaner\\city.dds", "CleanScreen: stock picture");
  tex("Cleaner\\garden.dds", "CleanScreen: stock picture");

  // The nine masks share one note, in which the numbers in brackets tell which sphere each user
  // takes: sphere_6.raw, for example, serves the motion keys, Asteroid and Baballe.
  for (int n = 1; n <= 9; ++n)
    Add(v, "Data\\Mask\\sphere_" + std::to_string(n) + ".raw", K::kMask,
        "motion keys (6, 7); YellowVsRed (5); Asteroid (1..8); SoapBubble (9); Baballe (6, 9)");
  for (int i = 0; i < 3; ++i)
    Add(v, "Data\\Mask\\Asteroid\\exclusion_mask_" + std::to_string(i) + ".raw", K::kMask, "Asteroid level 3 zones");
  // Levels count from 1 here, as do the level numbers in the TUT_ text keys.
  for (int i = 1; i <= 3; ++i)
    Add(v, "Data\\Bubbles\\level_" + std::to_string(i) + ".raw", K::kLevel, "BubblesMaze levels");
  // Sixteen maps, one for each name. The spelling is part of the file name, so "cristal" and
  // "distord" must stay as they are unless the files and whatever loads them change too.
  for (const char* m : {"twirl", "square", "pinch", "glass", "polar", "ripples", "sphere", "wave", "zigzag", "kv0",
                        "kv1", "cristal", "mosaic", "extrude", "solarize", "distord"})
    Add(v, std::string("Data\\DidediRirOvudur\\") + m + ".raw", K::kMirrorMap, "MadMirror mirrors");

  // Plain character pointers are enough here, since the names are literals with their extension
  // included. The prefix is made a std::string first so that the name can be appended. The music,
  // mesh and animation helpers work the same way, differing only in folder and kind.
  const auto snd = [&](const char* name, const char* user) {
    Add(v, std::string("Data\\Audio\\Sounds\\") + name, K::kSound, user);
  };
  snd("snd_highlit_key.wav", "menus: hover");
  snd("snd_main_select.wav", "menus and key panel: choice");
  snd("snd_main_exit.wav", "leaving a screen or game");
  snd("snd_wrong.wav", "error beep; YellowVsRed skull");
  snd("snd_end_game.wav", "end of a game");
  snd("snd_camera.wav", "photos; game end picture");
  snd("snd_bump.wav", "intro TV bounce");
  snd("snd_battery_low.wav", "battery warning");
  snd("snd_battery_critical.wav", "battery warning");
  snd("snd_mm_right.wav", "YellowVsRed");
  snd("snd_mm_good.wav", "YellowVsRed");
  snd("snd_pop.wav", "BubblesMaze, SoapBubble");
  snd("snd_memory_wrong.wav", "BubblesMaze, Memory");
  snd("snd_memory_right.wav", "Memory");
  snd("snd_timer.wav", "Memory");
  snd("snd_asteroid_boom.wav", "Asteroid");
  snd("snd_intruder.wav", "Asteroid");
  snd("snd_touch_heart.wav", "SoapBubble");
  snd("snd_tick.wav", "SoapBubble");
  snd("snd_sliding.wav", "Taquin");
  snd("snd_football.wav", "Baballe");
  snd("snd_football2.wav", "Baballe");
  snd("snd_good.wav", "Baballe");
  snd("snd_bad.wav", "Baballe");

  const auto mus = [&](const char* name, const char* user) {
    Add(v, std::string("Data\\Audio\\Musics\\") + name, K::kMusic, user);
  };
  // The menu track also plays in games that keep the menu music, so a game without a line of its
  // own below is not an omission.
  mus("appetite-ftb.ogg", "menus, carousel, tutorial (and games that keep the menu music)");
  mus("come-with-me.ogg", "YellowVsRed");
  mus("the-wonder-of-science.ogg", "MadMirror");
  mus("subtunnel.ogg", "CleanScreen");
  mus("astronavigator.ogg", "RunningMan");
  mus("nautical-mile.ogg", "BubblesMaze");
  mus("the-next-step.ogg", "Asteroid");
  mus("the-future-is-now.ogg", "SoapBubble");
  mus("tangerine.ogg", "Memory");
  mus("crazy-world.ogg", "Taquin");
  mus("sploom.ogg", "Baballe");
  mus("back-to-space.ogg", "Filters");

  const auto msh = [&](const char* name, const char* user) {
    Add(v, std::string("Data\\Meshes\\") + name, K::kMesh, user);
  };
  msh("hero.msh", "the presenter: every game panel scene, intro end, tutorial, RunningMan runner");
  msh("hat.msh", "the presenter's hat (on its head bone)");
  msh("shadowman.msh", "every character's shadow");
  msh("tv.msh", "intro television");
  msh("tv_screen.msh", "intro television screen (shows the live picture)");
  msh("intro_world.msh", "intro room");
  msh("hand.msh", "tutorial pointer hand");
  msh("webcam.msh", "tutorial page 1 webcam");
  msh("support_webcam.msh", "tutorial page 1 webcam stand");
  msh("heart.msh", "YellowVsRed pieces; Baballe bonus");
  msh("skull.msh", "YellowVsRed pieces; Baballe bonus");
  msh("foot.msh", "Baballe ball");
  msh("sun.msh", "SoapBubble gifts");
  msh("race_square.msh", "RunningMan track tiles");
  msh("race_flag.msh", "RunningMan finish flag");
  msh("woodenman.msh", "scenes: actors without a mesh name");
  msh("marine.msh", "scenes: props and actors without a mesh file");

  const auto anm = [&](const char* name, const char* user) {
    Add(v, std::string("Data\\Animations\\") + name, K::kAnimation, user);
  };
  anm("lean_wall.anm", "intro end: the presenter by the wall");
  anm("flap_arms.anm", "tutorial presenter");
  anm("idle_male.anm", "RunningMan runner at rest; scenes");
  anm("run_action_sprint_in2.anm", "RunningMan: start of the sprint");
  anm("run_action_sprint.anm", "RunningMan: sprint");
  anm("run_action_sprint_out.anm", "RunningMan: after the finish");
  return v;
}

// Lists only the keys, without any text. The loops and the written list add up to 114 keys: 16 for
// the camera errors, 42 single ones, 6 for the intro, 5 for HTP_RUB_ME, 18 for the tutorial pages
// and 27 for the game levels.
std::vector<std::string> BuildKeys() {
  std::vector<std::string> k;
  // Each camera error has four numbered lines starting at 0, so the first base gives
  // ERR_NO_CAMERA_0 to ERR_NO_CAMERA_3.
  for (const char* base : {"ERR_NO_CAMERA", "ERR_CAMERA_TAKEN", "ERR_CAMERA_VERY_LOW_FPS", "ERR_CAMERA_LOW_FPS"})
    for (int i = 0; i <= 3; ++i) k.push_back(std::string(base) + "_" + std::to_string(i));
  // Keys are identifiers to be matched letter for letter, so odd spellings such as
  // "UNKNOW_DEVICE_NAME" have to be the same in the text table.
  for (const char* key : {"EXIT",
                          "OK",
                          "ERR_GAME_RUNNING",
                          "ERR_ERROR",
                          "UNKNOW_DEVICE_NAME",
                          "OPT_PLAY",
                          "OPT_LEARN",
                          "OPT_OPTIONS",
                          "OPT_LANGUAGE",
                          "OPT_VOLUME",
                          "OPT_SCREEN_RES",
                          "LANGUAGE",
                          "VOLUME_OFF",
                          "NEXT_TIME",
                          "OPT_DELETE_SAVE",
                          "BACK",
                          "YES",
                          "NO",
                          "MULTI_CAPTURE0",
                          "MULTI_CAPTURE1",
                          "NEXT",
                          "PLAY",
                          "SELECT_LEVEL",
                          "SELECT",
                          "SELECT_FILTER",
                          "SELECT_MIRROR",
                          "GO",
                          "GAME_BUBBLES_MAZE",
                          "GAME_WALL_OF_HORROR",
                          "GAME_ASTEROID",
                          "GAME_YELLOW_VS_RED",
                          "GAME_RUNNING_MAN",
                          "GAME_FILTERS",
                          "GAME_TAQUIN",
                          "GAME_CLEAN_SCREEN",
                          "GAME_BABALLE",
                          "GAME_MEMORY",
                          "GAME_SOAP_BUBBLE",
                          "WOF_CONGRAT",
                          "WOF_SCORE",
                          "GAME_CANCELED",
                          "ABOUT_PHOTO"})
    k.push_back(key);
  // The intro lines count from 1 to 6 while the HTP_RUB_ME lines count from 0 to 4, hence the
  // different bounds.
  for (int i = 1; i <= 6; ++i) k.push_back("INTRO_M" + std::to_string(i));
  for (int i = 0; i <= 4; ++i) k.push_back("HTP_RUB_ME_" + std::to_string(i));
  // Tutorial pages 0..5: at least the lines each page shows (page 0 needs three).
  for (int page = 0; page <= 5; ++page)
    for (int line = 1; line <= 3; ++line) k.push_back("HTP_" + std::to_string(page) + "_" + std::to_string(line));
  // Nine games with three levels each, grouped by game: TUT_YVR_L1, TUT_YVR_L2, TUT_YVR_L3, then
  // TUT_CLS_L1. These short names are separate from the GAME_ keys, so a new game with level texts
  // needs an entry here as well.
  for (const char* game : {"YVR", "CLS", "RNM", "BMZ", "AST", "SOAP_BUBBLE", "MEM", "TAQ", "BAL"})
    for (int level = 1; level <= 3; ++level) k.push_back(std::string("TUT_") + game + "_L" + std::to_string(level));
  return k;
}

}  // namespace

// The local static is built on the first call, once even if several threads arrive together. The
// reference stays valid until the program ends, so callers may keep it without copying the list.
const std::vector<RequiredFile>& RequiredFiles() {
  static const std::vector<RequiredFile> files = BuildFiles();
  return files;
}

// Built once and shared in the same way as the file list, but independently: asking for the keys
// does not build the files.
const std::vector<std::string>& RequiredTextKeys() {
  static const std::vector<std::string> keys = BuildKeys();
  return keys;
}

}  // namespace qimdata
