#pragma once
// The engine's patterns of a search text, written from its tree, against
// the translation of the shown pattern that the engine compiled before: the
// same pattern for every node of the tree (each leaf, each phrase, the
// whole), with each kind of boundary, so each finds what it found.

#include "search/basRegExp.h"

#include <gtest/gtest.h>

namespace zz::test {

// False at the first node whose patterns differ (reported once).
inline bool enginePatternsAsTranslated(const QString &text, const basRegExp::Expression &node)
{
    using zz::search::Boundaries;
    for (const Boundaries b : {Boundaries::Terms, Boundaries::Engine, Boundaries::None}) {
        bool unicode = false;
        const QString shown = basRegExp::ExpressionPattern(node);
        const QString translated = zz::search::unicodeWordPattern(shown, unicode, b);
        if (!unicode || zz::search::enginePattern(node, b) != translated) {
            const auto cut = [](const QString &t) { return t.left(400).toStdString(); };
            ADD_FAILURE() << "text " << cut(text) << ", node " << cut(shown) << ", boundaries " << int(b)
                          << ":\n  from the tree   " << cut(zz::search::enginePattern(node, b))
                          << "\n  as translated   " << cut(translated);
            return false;
        }
    }
    for (const basRegExp::Expression &p : node.parts)
        if (!enginePatternsAsTranslated(text, p))
            return false;
    return true;
}

// Checks a search text that converts; others are refused before any
// pattern is compiled (one whose shown pattern is too long still reads
// into a tree).
inline void expectEnginePatternsAsTranslated(const QString &text)
{
    const basRegExp::ExpressionTree tree = basRegExp::ParseExpression(text);
    if (tree && basRegExp::ExpressionPattern(*tree).size() <= basRegExp::MaxPatternLength)
        enginePatternsAsTranslated(text, *tree);
}

} // namespace zz::test
