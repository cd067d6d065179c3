/*
 * Supplies the talks that marked_text strips of their brackets, turning each pair into a token
 * range that part_is_whole later tests titles against. report_shapes takes every talk alone, then
 * runs of two to four neighbours from each start, wrapping past the end: start 7 with three talks
 * gives 7, 0, 1. A talk's index serves as its subject id, so the order here decides which subjects
 * meet in one text.
 */
#pragma once
// Short talks on unrelated subjects as the built-in transcript now writes
// them (sentences, capitals), each noun phrase marked by hand with square
// brackets (its leading article or possessive left outside), so that a title
// can be told to be a phrase of the text or a run cut across phrases.

#include <array>
#include <string_view>

namespace tv::bench::titles {

// Brackets must pair up and never nest: a closing one sets the end of the phrase opened last, so
// nesting would leave the outer phrase empty, and a stray one would reach into an empty list or
// overwrite an earlier end. "[Honey bees] live in [large colonies]" gives bytes 0 to 10 and 19 to
// 33 of the stripped text. Adjacent literals join into one talk, so a phrase may cross a source
// line, and the space before a closing quote keeps two words apart. Only the commas after a
// literal separate talks.
inline constexpr std::array<std::string_view, 8> kSubjects = {
    "[Honey bees] live in [large colonies]. A [honey bee colony] can hold [fifty thousand bees]. "
    "When a [worker bee] finds [flowers], she flies back to the [hive]. Then she does a [waggle "
    "dance] on the [honeycomb]. The [waggle dance] tells the other [bees] the [direction of the "
    "flowers]. The [length of the dance] tells them how far away the [flowers] are. [Honey bees] "
    "store [honey] in the [combs] to survive the [cold months].",

    "[Sourdough bread] starts with a [starter]. The [starter] is [flour and water] full of [wild "
    "yeast]. You feed the [starter] every [day]. A [strong starter] doubles in [size] within "
    "[hours]. Before [baking], the [dough] rests in the [fridge] overnight. The [cold rest] gives "
    "[sourdough bread] its [sour taste]. Bake the [sourdough bread] in a [hot oven].",

    "[Johannes Gutenberg] built a [printing press] in [Mainz]. His [printing press] used "
    "[movable metal type]. Each [letter] was cast in [metal]. [Printers] set the [letters] by "
    "[hand] in a [frame]. The [printing press] made [books] cheap. Within [fifty years], "
    "[printing presses] had spread across [Europe].",

    "A [glacier] is a [river of ice]. [Glaciers] form where [snow] falls faster than it melts. "
    "The [weight of the snow] turns it into [ice]. [Glaciers] move slowly down the [valley]. As "
    "they move, they carve [deep valleys] into the [rock]. Many [glaciers] are melting fast. "
    "[Melting glaciers] raise the [sea level].",

    "[Chess] begins with the [opening]. In the [opening], [players] move their [pawns] and "
    "[knights] toward the [centre]. The [centre of the board] gives the [pieces] more [room]. A "
    "[good opening] gets the [king] to [safety] early. [Castling] moves the [king] behind a [wall "
    "of pawns]. Then the [middle game] begins.",

    "The [violin] has [four strings]. [Players] draw a [bow] across the [strings]. The [bow] is "
    "strung with [horse hair]. [Rosin] on the [bow hair] makes the [strings] sing. Without "
    "[rosin], the [bow] slides and makes no [sound]. A [good violin] can last for [centuries].",

    "[Solar panels] turn [sunlight] into [electricity]. Most [solar panels] sit on the [roof]. "
    "They face south to catch the most [light]. An [inverter] turns their [current] into [house "
    "current]. The [inverter] usually hangs in the [garage]. [Solar panels] work even on [cloudy "
    "days].",

    "A [river delta] forms where a [river] meets the [sea]. The [river] slows down and drops its "
    "[mud]. Over [centuries], the [mud] builds [new land]. [Delta land] is very fertile. "
    "[Farmers] grow [rice] on the [delta]. But [floods] can cover the [whole delta] in [days].",
};

}  // namespace tv::bench::titles
