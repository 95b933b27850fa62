#pragma once

#include <QString>
#include <QVariant>

class QObject;
class Interlocutor;
struct ErrorSistema;

// The utility component: conversions, text helpers, error reporting, encoding of stored
// credentials and paths.
class ClsUtil {
public:
    /// Text to number: the leading number of the text after blanks, "." as decimal point
    /// ("," accepted when there is no "."); blank, empty or non-numeric text gives 0.
    /// Result with four decimals, as the 64-bit fixed-point type keeps it.
    double ANumero(const QString& texto) const;
    /// Any value as text; null gives the empty text.
    QVariant ATexto(const QVariant& valor) const;
    /// The text with every occurrence of the character removed.
    QString QuitaCaracter(const QString& texto, const QVariant& caracter) const;
    /// Binds the component to the window: when the window is an Interlocutor, errors are
    /// asked through it.
    void Inicializa(QObject* ventana, const QVariant& modo);
    /// Shows the error with the procedure's name and returns 3, 4 or 5 (abort, retry,
    /// ignore). With nobody to ask it answers 3.
    qint16 ReportaError(const ErrorSistema& error, const QString& procedimiento);
    /// Reversible encoding of a stored user name or password (obfuscation, not secrecy).
    QString Codifica(const QString& texto) const;
    /// Inverse of Codifica; a text that is not an encoding is returned unchanged.
    QString Decodifica(const QString& texto) const;
    /// The path with a trailing separator.
    QString AgregaBarra(const QString& ruta) const;

    void FijaInterlocutor(Interlocutor* interlocutor) { interlocutor_ = interlocutor; }
    Interlocutor* ElInterlocutor() const { return interlocutor_; }
    QObject* Ventana() const { return ventana_; }

private:
    Interlocutor* interlocutor_ = nullptr;
    QObject* ventana_ = nullptr;
};
