/*
 * Checks how TWriteFailureReport gathers failures that arrive together into one message. add
 * returns true only for the failure that opens a new report; later ones join it. take hands over
 * the joined text, one line per purpose, and starts afresh.
 */
#include "link/WriteFailureReport.h"

#include <gtest/gtest.h>

TEST(WriteFailureReport, FailuresArrivingTogetherMakeOneMessage)
{
    TWriteFailureReport r;
    // A key-purpose failure is never reported: add returns false and take stays empty.
    EXPECT_FALSE(r.add({TWritePurpose::key, 2}, 1000)) << "a key is not reported";
    EXPECT_TRUE(r.take().isEmpty());
    EXPECT_TRUE(r.add({TWritePurpose::maintenance, 2}, 1000));
    EXPECT_FALSE(r.add({TWritePurpose::parameters, 0}, 1000)) << "joins the report already on its way";
    EXPECT_EQ(r.take(), "A próxima manutenção não foi marcada no controlador: o controlador recusou a escrita "
                        "(exceção 02: endereço inválido).\n"
                        "Os parâmetros não foram gravados no controlador: sem resposta válida do controlador em "
                        "1000 ms.");
    EXPECT_TRUE(r.take().isEmpty());
    EXPECT_TRUE(r.add({TWritePurpose::clock, 9}, 1000)) << "after a take, a new report starts";
    EXPECT_EQ(r.take(), "O relógio do controlador não foi acertado: o controlador recusou a escrita (exceção 09).");
}
