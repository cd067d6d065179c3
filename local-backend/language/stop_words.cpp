/*
 * Serves fixed word lists by language code, as hash sets for quick membership tests. The lists are
 * written as plain text and split on white space the first time a lookup needs them; after that
 * each lookup is a map search that returns a reference to the same set. Those sets are
 * function-local statics that are not changed once built, so callers may keep the references while
 * the program runs. A code has to match exactly, and an unknown one gets a fallback, not an error.
 */
#include "language/stop_words.h"

#include <map>
#include <sstream>

namespace localbackend::language {
namespace {

// Space-separated lists, read once into sets.
const std::map<std::string, std::string_view, std::less<>>& stop_lists() {
  // Adjacent literals are joined into one string before it is split, so each continued line of a
  // list has to end in a space. Without it the last word of one line and the first of the next
  // would fuse into a single entry that matches neither. The views point at string literals, which
  // live as long as the program, so storing them without a copy is fine.
  static const std::map<std::string, std::string_view, std::less<>> lists = {
      {"en",
       "a about above after again against all almost also although always am among an and another "
       "any anybody anyone anything are aren't around as at back be because been before being below "
       "between both but by can can't cannot could couldn't did didn't do does doesn't doing don't "
       "done down during each either else enough even ever every few first for from further get gets "
       "getting go goes going got had hadn't has hasn't have haven't having he he'd he'll he's her "
       "here here's hers herself him himself his how how's however i i'd i'll i'm i've if in into is "
       "isn't it it's its itself just know let let's like made make makes many may maybe me might "
       "mine more most much must mustn't my myself need never no nor not now of off often oh ok okay "
       "on once one only or other others otherwise our ours ourselves out over own per perhaps put "
       "quite rather really right said same say says see seem seems shall shan't she she'd she'll "
       "she's should shouldn't since so some something sometimes still such sure take than that "
       "that's the their theirs them themselves then there there's these they they'd they'll they're "
       "they've thing things think this those though through thus to too under until up upon us "
       "use used very want was wasn't way we we'd we'll we're we've well were weren't what what's "
       "when when's where where's whether which while who who's whom whose why why's will with "
       "within without won't would wouldn't yes yet you you'd you'll you're you've your yours "
       "yourself yourselves"},
      {"es",
       "a al algo algunas algunos ante antes como con contra cual cuando de del desde donde durante "
       "e el ella ellas ellos en entre era eran es esa esas ese eso esos esta estaba estas este esto "
       "estos está están fue fueron ha había han hasta hay la las le les lo los me mi mis mucho muy "
       "más nada ni no nos nosotros o os otra otro para pero poco por porque que quien qué se sea "
       "ser si sido sin sobre son su sus también tanto te tiene tienen todo todos tu tus un una unas "
       "uno unos y ya yo él"},
      {"ca",
       "a al als amb aquest aquesta aquestes aquests així bé cap com d de del dels des doncs el ella "
       "elles ells em en ens entre era es està estan et fa fer fins ha han havia hi i jo l la les li "
       "ma mai me meu molt més n ni no nosaltres o on per perquè però poc pot qual quan que qui s sa "
       "se seu seus si sense ser sobre són també te tot tots tu un una unes uns va van vosaltres ja"},
      {"gl",
       "a ao aos as como con da das de dende do dos e el ela elas eles en entre era es esta este "
       "estes está foi hai iso isto lle lles mais me moi moito na nas non nos o os ou para pero por "
       "que se seu sen ser sobre son súa tamén ten teñen todo todos un unha unhas uns xa eu ti"},
      {"pt",
       "a ao aos as até com como da das de dela dele deles depois do dos e ela elas ele eles em "
       "entre era essa esse esta este eu foi for há isso isto já la mais mas me mesmo meu minha muito "
       "na nas nem no nos nós num numa não o os ou para pela pelo por qual quando que quem se sem "
       "ser seu sua são também te tem tinha tu um uma você"},
      {"fr",
       "a ai au aussi aux avec avoir bien c ce cela ces cet cette comme d dans de des donc du elle "
       "elles en encore est et eu il ils j je l la le les leur lui m ma mais me mes moi mon même n ne "
       "nos notre nous on ont ou où par pas plus pour qu que qui s sa sans se ses si son sont sur t "
       "ta te tes toi ton tous tout tu un une vos votre vous y été être"},
      {"de",
       "aber alle als also am an auch auf aus bei bin bis bist da damit dann das dass dein dem den "
       "der des dich die dir doch du durch ein eine einem einen einer es für hat hatte ich ihr im in "
       "ist ja kann kein mein mich mir mit nach nicht noch nur ob oder sein sich sie sind so um und "
       "uns unter viel vom von vor war was weil wenn wer wie wir wird zu zum zur über"},
      {"it",
       "a ai al alla anche che chi ci come con da dal degli dei del della di dove e ed era gli ha "
       "hanno i il in io la le lei lo loro lui ma mi mio molto ne nei nel nella no noi non o per "
       "perché più quando quello questa questo se si sia sono su sua suo tra tu tutto un una uno "
       "voi è"},
      {"eo",
       "al ankaŭ antaŭ da de do dum ekster el en estas estis ili iu kaj ke kiam kio kiu kun li mi "
       "ne ni nun per por pri se sed si sia sur tiu tio tre vi ĉar ĉe ĉi ĝi ŝi la unu"},
      {"eu",
       "baina bat bere beste da dira du dute eta ez gu hau hori hura ere edo oso zer zu zen ziren "
       "ni hemen han nola non noiz"},
      {"nl",
       "aan al als bij dan dat de der die dit doch door een en er had heb heeft het hij hoe ik in is "
       "je kan maar me met mij na naar niet nog nu of om ons ook op over te tot u uit van veel voor "
       "was wat we wel wie wij zal ze zich zij zijn zo"},
  };
  return lists;
}

// Splits on white space of any length, so leading, trailing or doubled spaces add no empty entry,
// and a repeated word is stored once. The words are copied into the set, so the text passed in may
// be a temporary.
WordSet read_list(std::string_view words) {
  WordSet out;
  std::istringstream in{std::string(words)};
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

}  // namespace

// The first call splits the lists of all languages, not just the one asked for; later calls only
// search the map. Building inside a local static makes the first call work even from another
// static's initialiser, and the language guarantees that concurrent first calls build it once. The
// sets compare bytes, so a word has to be in lower case and spelled with the same accents and
// apostrophes as in the list.
const WordSet& stop_words(std::string_view language) {
  static const std::map<std::string, WordSet, std::less<>> sets = [] {
    std::map<std::string, WordSet, std::less<>> out;
    for (const auto& [code, words] : stop_lists()) out.emplace(code, read_list(words));
    return out;
  }();
  static const WordSet empty;
  // The transparent std::less<> lets the map be searched by string_view without building a
  // std::string for each lookup.
  auto it = sets.find(language);
  // Unknown languages share one empty set, so a caller can test words against the result without
  // checking for a missing list.
  return it == sets.end() ? empty : it->second;
}

// The codes come out in the map's sorted order, "ca" first and "pt" last, whatever the order in
// the source. The language guess in term_vectors.cpp walks them in this order, so it decides which
// of two equally scored languages other than English wins. A new entry in stop_lists appears here
// by itself.
const std::vector<std::string>& languages_with_stop_words() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> out;
    for (const auto& [code, words] : stop_lists()) out.push_back(code);
    return out;
  }();
  return codes;
}

// Fewer languages have fillers than have stop words: Italian, for one, gets the empty set here
// although stop_words knows it. Callers should not take one list as a sign that the other exists.
const WordSet& filler_words(std::string_view language) {
  static const std::map<std::string, WordSet, std::less<>> sets = {
      {"en", read_list("um umm uh uhh er erm ah hmm mm mhm yeah yep gonna wanna gotta kinda sorta "
                       "basically actually literally anyway okay ok alright")},
      {"es", read_list("eh em este pues bueno vale o sea")},
      {"fr", read_list("euh ben bah hein bon voilà")},
      {"de", read_list("äh ähm öh hm also halt eben")},
  };
  static const WordSet empty;
  auto it = sets.find(language);
  return it == sets.end() ? empty : it->second;
}

const WordSet& hesitation_words(std::string_view language) {
  // The trailing space is needed: the lists below append their own words straight after it, and
  // without it "mhm" and "er" would be read as "mhmer".
  static constexpr std::string_view kAnywhere = "um umm uh uhh uhm erm hmm hm mm mmm mhm ";
  static const std::map<std::string, WordSet, std::less<>> sets = {
      {"en", read_list(std::string(kAnywhere) + "er ah")},
      {"es", read_list(std::string(kAnywhere) + "eh ehm em")},
      {"fr", read_list(std::string(kAnywhere) + "euh heu")},
      {"de", read_list(std::string(kAnywhere) + "äh ähm öh")},
  };
  static const WordSet anywhere = read_list(kAnywhere);
  auto it = sets.find(language);
  // Unlike the two lookups above, a language without its own entry still gets the shared sounds,
  // not an empty set, so hesitations such as "um" are found in any language.
  return it == sets.end() ? anywhere : it->second;
}

const std::vector<std::string>& filler_phrases(std::string_view language) {
  static const std::vector<std::string> english = {"you know", "i mean",  "sort of",
                                                   "kind of",  "you see", "i guess"};
  static const std::vector<std::string> none;
  // Both branches name static vectors, so the conditional yields a reference to one of them and
  // not to a temporary copy.
  return language == "en" ? english : none;
}

}  // namespace localbackend::language
