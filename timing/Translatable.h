#pragma once
// Texts for the operator that rules without Qt word: each source text (Japanese, UTF-8) is
// marked where it stands, so that Qt's translation tools collect it (lupdate is told that
// TRANSLATABLE spells QT_TRANSLATE_NOOP), and a front end that shows it gives the translation
// of its language when it asks for the words. Standard library only.
#include <functional>
#include <string>

// Marks `text` as a source text of `context`; the text itself, unchanged.
#define TRANSLATABLE(context, text) text

// A source text of `context` as it is to be shown (UTF-8, with the same %1, %2 ...). Empty: the
// source texts themselves.
using TextTranslation = std::function<std::string(const char *context, const char *source)>;

// `source` through `translation`, or as it is when there is none.
inline std::string Translated(const TextTranslation &translation, const char *context,
                              const char *source) {
    return translation ? translation(context, source) : std::string(source);
}
