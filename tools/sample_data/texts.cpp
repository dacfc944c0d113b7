// The start-up parameters, the text table in English and French, and the problems pages.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/text_table_writer.h"
#include "tools/sample_data/catalogue.h"
#include "tools/sample_data/data_folder.h"

namespace qimdata {
namespace {

// One key with its text in each language. The field order follows the language numbers of
// system.txt, 0 for English and 1 for French. Both texts must be non-null and end in a zero, since
// TextCharacters walks them up to the terminator. A further language needs a new field here,
// another loop in TextCharacters, another entry in the lines WriteTexts builds and a higher
// COUNT_LANGUAGE.
struct Text {
  const char* key;
  const char16_t* english;
  const char16_t* french;
};

// One line per key. "%1" marks where the game puts a value.
const Text kTexts[] = {
    // Camera messages (start-up and the play screen's frame-rate check): lines _0 .. _3.
    {"ERR_NO_CAMERA_0", u"No camera found.", u"Aucune caméra trouvée."},
    {"ERR_NO_CAMERA_1", u"Plug in a webcam, then start Qim again.", u"Branchez une webcam, puis relancez Qim."},
    {"ERR_NO_CAMERA_2", u"Check that /dev/video0 exists and that you", u"Vérifiez que /dev/video0 existe et que vous"},
    {"ERR_NO_CAMERA_3", u"are in the \"video\" group (try: camtool list).",
     u"êtes dans le groupe \"video\" (essayez : camtool list)."},
    {"ERR_CAMERA_TAKEN_0", u"The camera is busy.", u"La caméra est occupée."},
    {"ERR_CAMERA_TAKEN_1", u"Another program is using it right now.", u"Un autre programme s'en sert en ce moment."},
    {"ERR_CAMERA_TAKEN_2", u"Close video calls and other camera apps,",
     u"Fermez les appels vidéo et les autres logiciels"},
    {"ERR_CAMERA_TAKEN_3", u"then start Qim again.", u"de caméra, puis relancez Qim."},
    {"ERR_CAMERA_VERY_LOW_FPS_0", u"The camera is far too slow.", u"La caméra est beaucoup trop lente."},
    {"ERR_CAMERA_VERY_LOW_FPS_1", u"Qim needs more pictures per second to see you move.",
     u"Qim a besoin de plus d'images par seconde."},
    {"ERR_CAMERA_VERY_LOW_FPS_2", u"Turn on more light in the room,", u"Allumez davantage la pièce,"},
    {"ERR_CAMERA_VERY_LOW_FPS_3", u"or try another camera (camtool run shows the rate).",
     u"ou essayez une autre caméra (camtool run l'affiche)."},
    {"ERR_CAMERA_LOW_FPS_0", u"The camera is a little slow.", u"La caméra est un peu lente."},
    {"ERR_CAMERA_LOW_FPS_1", u"You can play, but moves may feel late.", u"Vous pouvez jouer, avec un peu de retard."},
    {"ERR_CAMERA_LOW_FPS_2", u"More light in the room helps a lot.", u"Plus de lumière dans la pièce aide beaucoup."},
    {"ERR_CAMERA_LOW_FPS_3", u"Press OK to play anyway.", u"Appuyez sur OK pour jouer quand même."},
    {"EXIT", u"Exit", u"Quitter"},
    {"OK", u"OK", u"OK"},
    {"ERR_GAME_RUNNING", u"Qim is already running.", u"Qim est déjà lancé."},
    {"ERR_ERROR", u"Qim", u"Qim"},
    {"UNKNOW_DEVICE_NAME", u"Camera", u"Caméra"},
    // Main menu and options.
    {"OPT_PLAY", u"Play", u"Jouer"},
    {"OPT_LEARN", u"How to play", u"Comment jouer"},
    {"OPT_OPTIONS", u"Options", u"Options"},
    {"OPT_LANGUAGE", u"Language: %1", u"Langue : %1"},
    {"OPT_VOLUME", u"Volume: %1", u"Volume : %1"},
    {"OPT_SCREEN_RES", u"Screen: %1", u"Écran : %1"},
    {"LANGUAGE", u"English", u"Français"},
    {"VOLUME_OFF", u"off", u"coupé"},
    {"NEXT_TIME", u"(from the next start)", u"(au prochain lancement)"},
    {"OPT_DELETE_SAVE", u"Clear the scores", u"Effacer les scores"},
    {"BACK", u"Back", u"Retour"},
    {"YES", u"Yes", u"Oui"},
    {"NO", u"No", u"Non"},
    {"MULTI_CAPTURE0", u"Several cameras are plugged in.", u"Plusieurs caméras sont branchées."},
    {"MULTI_CAPTURE1", u"Pick the one that faces you.", u"Choisissez celle qui vous fait face."},
    // Intro.
    {"INTRO_M1", u"Hello!", u"Bonjour !"},
    {"INTRO_M2", u"Welcome to Qim!", u"Bienvenue dans Qim !"},
    {"INTRO_M3", u"Look: that's you on the screen.", u"Regardez : c'est vous, à l'écran."},
    {"INTRO_M4", u"Move to play. No controller needed!", u"Bougez pour jouer. Pas besoin de manette !"},
    {"INTRO_M5", u"Thanks for playing!", u"Merci d'avoir joué !"},
    {"INTRO_M6", u"See you soon!", u"À bientôt !"},
    // How to play: six pages.
    {"HTP_0_1", u"Wave your hand over a key to fill it.", u"Agitez la main sur une touche pour la remplir."},
    {"HTP_0_2", u"When it is full, the key is pressed.", u"Quand elle est pleine, la touche est appuyée."},
    {"HTP_0_3", u"Well done! Now fill NEXT to go on.", u"Bravo ! Remplissez SUITE pour continuer."},
    {"HTP_1_1", u"Put the camera on top of the screen,", u"Posez la caméra sur l'écran,"},
    {"HTP_1_2", u"facing you, at the height of your face.", u"face à vous, à hauteur du visage."},
    {"HTP_1_3", u"Stand back until your arms fit in the picture.", u"Reculez jusqu'à voir vos bras dans l'image."},
    {"HTP_2_1", u"Do not stand against a window or a bright lamp.",
     u"Ne vous placez pas devant une fenêtre ou une lampe."},
    {"HTP_2_2", u"Light your face instead: Qim sees you better.",
     u"Éclairez plutôt votre visage : Qim vous voit mieux."},
    {"HTP_2_3", u"Keep the background still: no one walking behind.",
     u"Gardez le fond immobile : personne derrière vous."},
    {"HTP_3_1", u"Each game has three levels.", u"Chaque jeu a trois niveaux."},
    {"HTP_3_2", u"Fill the arrows to choose a game,", u"Remplissez les flèches pour choisir un jeu,"},
    {"HTP_3_3", u"then fill SELECT to start it.", u"puis CHOISIR pour le lancer."},
    {"HTP_4_1", u"Make a best score and the camera", u"Faites un record et la caméra"},
    {"HTP_4_2", u"takes your picture for the wall of fame.", u"vous prend en photo pour le tableau d'honneur."},
    {"HTP_4_3", u"Smile!", u"Souriez !"},
    {"HTP_5_1", u"You can always use the mouse too.", u"Vous pouvez aussi utiliser la souris."},
    {"HTP_5_2", u"Esc leaves a game or a screen.", u"Échap quitte un jeu ou un écran."},
    {"HTP_5_3", u"Have fun!", u"Amusez-vous bien !"},
    {"HTP_RUB_ME_0", u"Rub me!", u"Frottez-moi !"},
    {"HTP_RUB_ME_1", u"More!", u"Encore !"},
    {"HTP_RUB_ME_2", u"Keep going!", u"Continuez !"},
    {"HTP_RUB_ME_3", u"Almost!", u"Presque !"},
    {"HTP_RUB_ME_4", u"Great!", u"Super !"},
    {"NEXT", u"Next", u"Suite"},
    // Key panel, carousel, countdown.
    {"PLAY", u"Play", u"Jouer"},
    {"SELECT_LEVEL", u"Level", u"Niveau"},
    {"SELECT", u"Select", u"Choisir"},
    {"SELECT_FILTER", u"Filter", u"Filtre"},
    {"SELECT_MIRROR", u"Mirror", u"Miroir"},
    {"GO", u"Go!", u"Partez !"},
    {"GAME_BUBBLES_MAZE", u"Bubble Maze", u"Labybulles"},
    {"GAME_WALL_OF_HORROR", u"Mad Mirror", u"Miroir fou"},
    {"GAME_ASTEROID", u"Asteroids", u"Astéroïdes"},
    {"GAME_YELLOW_VS_RED", u"Hearts and Skulls", u"Cœurs et crânes"},
    {"GAME_RUNNING_MAN", u"Space Sprint", u"Sprint spatial"},
    {"GAME_FILTERS", u"Photo Filters", u"Filtres photo"},
    {"GAME_TAQUIN", u"Slide Puzzle", u"Taquin"},
    {"GAME_CLEAN_SCREEN", u"Clean the Screen", u"Nettoie l'écran"},
    {"GAME_BABALLE", u"Ball Kick", u"Baballe"},
    {"GAME_MEMORY", u"Fruit Memory", u"Mémoire fruitée"},
    {"GAME_SOAP_BUBBLE", u"Soap Bubbles", u"Bulles de savon"},
    // Tutorial lines of the games, one per level.
    {"TUT_YVR_L1", u"Touch both hearts, keep away from the skulls!", u"Touchez les deux cœurs, évitez les crânes !"},
    {"TUT_YVR_L2", u"The pictures swap places: reach where you really are!",
     u"Les images changent de place : visez là où vous êtes !"},
    {"TUT_YVR_L3", u"Faster swaps! Trust your body, not the picture.",
     u"Plus vite ! Fiez-vous à votre corps, pas à l'image."},
    {"TUT_CLS_L1", u"Move to wipe the picture off the screen!", u"Bougez pour effacer l'image de l'écran !"},
    {"TUT_CLS_L2", u"Only the striped half can be wiped. It moves!", u"Seule la moitié rayée s'efface. Elle bouge !"},
    {"TUT_CLS_L3", u"Only the striped quarter can be wiped. Be quick!", u"Seul le quart rayé s'efface. Soyez rapide !"},
    {"TUT_RNM_L1", u"Flap your arms up and down to run to the flag!",
     u"Battez des bras pour courir jusqu'au drapeau !"},
    {"TUT_RNM_L2", u"A longer track: keep flapping!", u"Une piste plus longue : continuez à battre des bras !"},
    {"TUT_RNM_L3", u"The marathon! Pace your arms.", u"Le marathon ! Gardez le rythme."},
    {"TUT_BMZ_L1", u"Pop the blue bubbles, leave the red ones.", u"Éclatez les bulles bleues, pas les rouges."},
    {"TUT_BMZ_L2", u"They come faster: blue only!", u"Elles arrivent plus vite : les bleues seulement !"},
    {"TUT_BMZ_L3", u"Bubble storm! Watch out for red.", u"Tempête de bulles ! Gare aux rouges."},
    {"TUT_AST_L1", u"Move over the meteors to break them.", u"Bougez sur les météores pour les casser."},
    {"TUT_AST_L2", u"More meteors, smaller pieces: clear the sky!", u"Plus de météores, plus petits : videz le ciel !"},
    {"TUT_AST_L3", u"Stay out of the red zone while you clear the sky.",
     u"Évitez la zone rouge pendant que vous videz le ciel."},
    {"TUT_SOAP_BUBBLE_L1", u"Catch the gift, but don't touch the bubbles!",
     u"Attrapez le cadeau, sans toucher les bulles !"},
    {"TUT_SOAP_BUBBLE_L2", u"The sooner you catch the gift, the more it is worth.",
     u"Plus vous attrapez le cadeau tôt, plus il rapporte."},
    {"TUT_SOAP_BUBBLE_L3", u"More bubbles! Touch one three times and it bursts.",
     u"Plus de bulles ! Touchée trois fois, une bulle éclate."},
    {"TUT_MEM_L1", u"Remember the fruits, then wave at the cards in order.",
     u"Retenez les fruits, puis montrez les cartes dans l'ordre."},
    {"TUT_MEM_L2", u"A longer row to remember.", u"Une rangée plus longue à retenir."},
    {"TUT_MEM_L3", u"Memory champion? Prove it!", u"Champion de mémoire ? Prouvez-le !"},
    {"TUT_TAQ_L1", u"Move in front of an arrow to slide a tile. Rebuild the picture!",
     u"Bougez devant une flèche pour glisser une pièce. Refaites l'image !"},
    {"TUT_TAQ_L2", u"Four by four tiles this time.", u"Quatre pièces sur quatre cette fois."},
    {"TUT_TAQ_L3", u"Five by five: the big puzzle!", u"Cinq sur cinq : le grand puzzle !"},
    {"TUT_BAL_L1", u"Keep the ball flying: kick it with your hands!",
     u"Faites voler la balle : frappez-la avec les mains !"},
    {"TUT_BAL_L2", u"Hit the heart with the ball for a bonus.", u"Touchez le cœur avec la balle : bonus !"},
    {"TUT_BAL_L3", u"Heart: bonus. Skull: penalty. Aim well!", u"Cœur : bonus. Crâne : pénalité. Visez bien !"},
    // Wall of fame and photos.
    {"WOF_CONGRAT", u"Well done, a new best score!", u"Bravo, un nouveau record !"},
    {"WOF_SCORE", u"Your score: %1", u"Votre score : %1"},
    {"GAME_CANCELED", u"Game stopped", u"Partie arrêtée"},
    {"ABOUT_PHOTO", u"Photos are saved in Documents/Qim/Images", u"Les photos vont dans Documents/Qim/Images"},
};

// The problems page: what to check when the camera or the display does not work.
std::string ProblemsPage(bool french) {
  // The page is built as one string in three steps: a head shared by both languages except for the
  // language code and the title, a body chosen by `french`, and a shared closing. The accented
  // letters are ordinary narrow literals, so the charset named in the head is right only while the
  // source is stored and compiled as UTF-8.
  const char* lang = french ? "fr" : "en";
  // The first piece has to be a std::string, because two character pointers cannot be added with
  // +. The charset line comes ahead of the title so that a browser knows the encoding before it
  // meets the first accented letter.
  std::string h = std::string("<!DOCTYPE html>\n<html lang=\"") + lang + "\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += french ? "<title>Qim : en cas de problème</title>\n" : "<title>Qim: when something goes wrong</title>\n";
  // The style sits inside the page, which loads no other file and so can be opened straight from
  // the disk.
  h += "<style>\nbody{font-family:'DejaVu Sans',sans-serif;background:#14213d;color:#f4f1e8;max-width:46em;"
       "margin:2em auto;padding:0 1em;line-height:1.5}\nh1{color:#ffd166}h2{color:#2ec4b6}code{background:#22345c;"
       "padding:.1em .3em;border-radius:.2em}\n</style>\n</head>\n<body>\n";
  // The two branches are parallel: five points on the camera, three on the display and a closing
  // line, in the same order. Nothing compares them, so a changed command, package name or limit,
  // such as the 15 pictures a second, has to be edited in both.
  if (!french) {
    // Neighbouring literals join with nothing between them, so a space at the end of a piece is
    // part of the sentence: without it "(package " would run into the name that follows. The
    // branch closes its own lists and paragraphs but leaves the body open for the shared ending.
    h += "<h1>Qim could not start</h1>\n"
         "<p>Qim needs a working camera and a graphics driver with OpenGL. Here is what to check.</p>\n"
         "<h2>The camera</h2>\n<ul>\n"
         "<li>Is the webcam plugged in? <code>ls /dev/video*</code> should list at least one device.</li>\n"
         "<li>May you use it? Your user must be in the <code>video</code> group: <code>groups</code> shows it, "
         "<code>sudo usermod -aG video $USER</code> adds it (log out and in again).</li>\n"
         "<li>Is another program using it? Close video calls and other camera programs.</li>\n"
         "<li>Does Linux see it as a V4L2 camera? <code>v4l2-ctl --list-devices</code> (package "
         "<code>v4l-utils</code>) lists the cameras and their formats.</li>\n"
         "<li>Does Qim see it? <code>camtool list</code> lists the cameras Qim finds, and <code>camtool run</code> "
         "shows the picture size and the frame rate it gets. Below 15 pictures a second, add light to the room.</li>\n"
         "</ul>\n<h2>The display</h2>\n<ul>\n"
         "<li>Qim draws with OpenGL 2.1 or later: <code>glxinfo -B</code> (package <code>mesa-utils</code>) shows "
         "the driver and its version.</li>\n"
         "<li>Install your graphics card's driver, or the Mesa drivers (<code>libgl1-mesa-dri</code>).</li>\n"
         "<li>If textures look wrong, start Qim with <code>QIM_D3DX_SOFTWARE_DXT=1</code>.</li>\n"
         "</ul>\n<p>Then start Qim again. Have fun!</p>\n";
  } else {
    // The commands, paths and the environment variable stay exactly as in the English branch,
    // since the reader types them as they are; only the words around them are translated. One code
    // element is split over two literals, "camtool " and "run", and depends on the space at the
    // end of the first.
    h += "<h1>Qim n'a pas pu démarrer</h1>\n"
         "<p>Qim a besoin d'une caméra qui marche et d'un pilote graphique OpenGL. Voici quoi vérifier.</p>\n"
         "<h2>La caméra</h2>\n<ul>\n"
         "<li>La webcam est-elle branchée ? <code>ls /dev/video*</code> doit afficher au moins un appareil.</li>\n"
         "<li>Avez-vous le droit de vous en servir ? Votre compte doit être dans le groupe <code>video</code> : "
         "<code>groups</code> l'affiche, <code>sudo usermod -aG video $USER</code> l'ajoute (fermez puis rouvrez "
         "la session).</li>\n"
         "<li>Un autre programme l'utilise-t-il ? Fermez les appels vidéo et les autres logiciels de caméra.</li>\n"
         "<li>Linux la voit-il comme caméra V4L2 ? <code>v4l2-ctl --list-devices</code> (paquet "
         "<code>v4l-utils</code>) affiche les caméras et leurs formats.</li>\n"
         "<li>Qim la voit-il ? <code>camtool list</code> affiche les caméras que Qim trouve, et <code>camtool "
         "run</code> la taille d'image et le nombre d'images par seconde. En dessous de 15, éclairez la pièce.</li>\n"
         "</ul>\n<h2>L'affichage</h2>\n<ul>\n"
         "<li>Qim dessine avec OpenGL 2.1 ou plus récent : <code>glxinfo -B</code> (paquet <code>mesa-utils</code>) "
         "affiche le pilote et sa version.</li>\n"
         "<li>Installez le pilote de votre carte graphique, ou les pilotes Mesa (<code>libgl1-mesa-dri</code>).</li>\n"
         "<li>Si les textures ont l'air fausses, lancez Qim avec <code>QIM_D3DX_SOFTWARE_DXT=1</code>.</li>\n"
         "</ul>\n<p>Puis relancez Qim. Bon jeu !</p>\n";
  }
  // Closes the body and html elements opened in the shared head, so neither branch may close them
  // itself.
  h += "</body>\n</html>\n";
  return h;
}

}  // namespace

// Returns each character the text table uses, plus fixed ranges, once and in ascending order.
// Because the table itself is scanned, a new letter in a text is included without any change here.
// The problems pages are not scanned, and neither are the names behind "%1", which is why the
// fixed ranges matter.
std::u16string TextCharacters() {
  // The set drops duplicates and sorts by code value, so the result does not depend on the order
  // of the table's lines. It holds 16-bit units: a character above U+FFFF would go in as two
  // separate surrogate halves, so texts should keep to characters that fit in one unit.
  std::set<char16_t> set;
  for (const Text& t : kTexts) {
    // Stops at the terminating zero, so the zero is not added and an empty text adds nothing.
    for (const char16_t* p = t.english; *p; ++p) set.insert(*p);
    for (const char16_t* p = t.french; *p; ++p) set.insert(*p);
  }
  // Printable ASCII and Latin-1 (capture-device names are shown too), and a few typographic marks.
  for (char16_t c = 0x20; c < 0x7F; ++c) set.insert(c);
  // Together with the loop above this skips 0x7F to 0x9F, which are control codes with nothing to
  // draw. The two ranges give 95 and 96 characters. French needs more than that: é is 0xE9 and
  // falls inside, but œ is 0x153 and has to come from a text or from the marks below.
  for (char16_t c = 0xA0; c <= 0xFF; ++c) set.insert(c);
  // Looping over a literal visits its whole array, including the terminating zero, hence the test
  // on the next line; without it the result would begin with a zero character.
  for (char16_t c : u"\u0152\u0153\u2019\u2018\u201C\u201D\u2026\u20AC\u2013\u2014")
    if (c != 0) set.insert(c);
  // A set is walked in ascending order, so the string starts with the space, 0x20, the lowest
  // value added by the fixed ranges.
  return std::u16string(set.begin(), set.end());
}

// Writes four files: the parameters, the text table and one problems page per language. It does
// not stop at the first failure, so one run attempts them all and reports each missing key. The
// result is true only if all the writes succeeded and each required key has a text.
bool WriteTexts(CDataFolder& out) {
  // "system.txt": a parameter file. Keys are found anywhere in the text, so comments come after
  // the "////" mark and never repeat a key before it.
  const std::string system =
      "COUNT_LANGUAGE = 2\n"
      "DEFAULT_LANGUAGE = 0\n"
      "TEXT_NAME = \"text_system\"\n"
      "FONT_NAME = \"default\"\n"
      "////\n"
      "Start-up parameters of Qim: two languages (0 English, 1 French), English first;\n"
      "the text table Data/TextSystem/text_system.txt and the default font Data/Fonts/default.fnt.\n";
  // The parameters must agree with the code below: COUNT_LANGUAGE with the two texts stored per
  // line, DEFAULT_LANGUAGE with their order, and TEXT_NAME with the table's file name without its
  // folder and extension. This first write also gives `ok` its starting value; from here on it can
  // only turn false.
  bool ok = out.Write("Data\\Parameters\\system.txt", system);

  // Keeps the order of kTexts, so the written lines follow the source and related messages stay
  // together.
  std::vector<qimtest::TextTableLine> lines;
  // Only for the check against the required keys further down. It merges equal keys while `lines`
  // would keep both, so a key entered twice in kTexts passes that check and reaches the table
  // twice.
  std::set<std::string> have;
  for (const Text& t : kTexts) {
    // The position inside the inner braces is the language number: English first as 0, French
    // second as 1. Swapping them would show French to a player whose setting is English.
    lines.push_back({t.key, {t.english, t.french}});
    have.insert(t.key);
  }
  // The check goes one way: a required key without a text is an error, while a text whose key is
  // not required is written without complaint. It runs after the loop above has collected all the
  // keys, so the order of the table does not matter.
  for (const std::string& key : RequiredTextKeys())
    if (!have.count(key)) {
      // Names each missing key rather than only the first, so that all the gaps can be filled
      // after a single run.
      std::fprintf(stderr, "qim-sample-data: no text for the key %s\n", key.c_str());
      // Marks the run as failed without leaving the function: the table is still written with the
      // texts there are, and the caller learns of the gap from the result.
      ok = false;
    }
  // With the call on the left of `&&`, the file is written even when `ok` is already false. Turned
  // round, a missing key would make the short-circuit skip this write and the ones after it.
  ok = out.Write("Data\\TextSystem\\text_system.txt", qimtest::SerializeTextTable(lines)) && ok;
  // The argument picks the language and has to match the ending of the file name: false for
  // "_eng", true for "_frc" on the next line. Nothing else ties the two together.
  ok = out.Write("Data\\Html\\problems_eng.html", ProblemsPage(false)) && ok;
  ok = out.Write("Data\\Html\\problems_frc.html", ProblemsPage(true)) && ok;
  return ok;
}

}  // namespace qimdata
