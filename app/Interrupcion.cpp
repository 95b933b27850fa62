#include "app/Interrupcion.h"

#include <csignal>

namespace Interrupcion {

namespace {

volatile std::sig_atomic_t senal_ = 0;

void Nota(int senal) {
    if (senal_ != 0) {
        std::signal(senal, SIG_DFL);
        std::raise(senal);
        return;
    }
    senal_ = senal;
}

}  // namespace

void Instala() {
    struct sigaction accion {};
    accion.sa_handler = Nota;
    sigemptyset(&accion.sa_mask);
    // A statement waiting on the database goes on waiting: the voucher in hand is finished.
    accion.sa_flags = SA_RESTART;
    sigaction(SIGINT, &accion, nullptr);
    sigaction(SIGTERM, &accion, nullptr);
    // A closed terminal or session ends the run as SIGTERM does; under nohup it stays ignored.
    struct sigaction antes {};
    sigaction(SIGHUP, nullptr, &antes);
    if (antes.sa_handler != SIG_IGN) sigaction(SIGHUP, &accion, nullptr);
}

int Senal() {
    return senal_;
}

int CodigoDeSalida(int senal) {
    return 128 + senal;
}

}  // namespace Interrupcion
