#pragma once

#include <QString>
#include <QStringList>

// Splits an SQL script into its statements at the semicolons that stand outside quotes and
// comments, and drops the comments. Enough for the scripts kept in db/ and for test fixtures;
// it does not know CREATE TRIGGER bodies or PostgreSQL's dollar quoting.
inline QStringList SentenciasDelGuion(const QString& guion) {
    QStringList sentencias;
    QString actual;
    const auto cierra = [&] {
        const QString sentencia = actual.trimmed();
        if (!sentencia.isEmpty()) sentencias.append(sentencia);
        actual.clear();
    };
    const qsizetype n = guion.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = guion.at(i);
        const QChar siguiente = i + 1 < n ? guion.at(i + 1) : QChar();
        if (c == u'-' && siguiente == u'-') {
            while (i < n && guion.at(i) != u'\n') ++i;
            actual.append(u'\n');
        } else if (c == u'/' && siguiente == u'*') {
            const qsizetype fin = guion.indexOf(QStringLiteral("*/"), i + 2);
            i = fin < 0 ? n : fin + 1;
            actual.append(u' ');
        } else if (c == u'\'' || c == u'"') {
            // A quote inside a literal is written twice, which this loop reads as a literal
            // that ends and another that starts at once: the text is copied unchanged.
            const qsizetype fin = guion.indexOf(c, i + 1);
            const qsizetype hasta = fin < 0 ? n - 1 : fin;
            actual.append(QStringView(guion).mid(i, hasta - i + 1));
            i = hasta;
        } else if (c == u';') {
            cierra();
        } else {
            actual.append(c);
        }
    }
    cierra();
    return sentencias;
}
