#pragma once

#include <QString>
#include <QStringList>

// A query's rows captured at one instant into a temporary table of the session, numbered
// 1..N in the order the capturing statement gave them, so that a large result is read a
// range of numbers at a time instead of whole. The statements in one backend's own terms.
struct TextosDeCaptura {
    // The table's name: a temporary table shadows a table of the same name for the session,
    // so it is one no database of the system has, and only the statements below name it.
    static constexpr const char* kTabla = "remitos_stock_captura_seleccion";

    // Drops the temporary table if there is one; never a table of the database's own.
    QString descarta;
    // Make and fill it (the number n, then the columns asked for), and index the number.
    QStringList crea;
    // The count of its rows, their least number and their greatest.
    QString cuenta;
    // The columns asked for of the rows numbered %1 to %2, in their order.
    QString lectura;

    bool Vacios() const { return crea.isEmpty(); }
};
