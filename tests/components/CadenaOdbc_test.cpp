#include <gtest/gtest.h>

#include "components/datos/odbc/CadenaOdbc.h"

// The connection text of a server, as each driver reads it.
namespace {

TEST(CadenaOdbcTest, ElPuertoVaComoCadaDriverLoLee) {
    const struct {
        const char* driver;
        const char* servidor;
        const char* esperada;
    } casos[] = {
        {"PostgreSQL Unicode", "db.local:5432",
         "DRIVER={PostgreSQL Unicode};SERVER=db.local;PORT=5432;DATABASE=empresa"},
        {"FreeTDS", "db.local:1433", "DRIVER={FreeTDS};SERVER=db.local;PORT=1433;DATABASE=empresa"},
        {"MariaDB Unicode", "db.local",
         "DRIVER={MariaDB Unicode};SERVER=db.local;DATABASE=empresa"},
        // Microsoft's drivers read no PORT attribute: the port goes after a comma.
        {"ODBC Driver 18 for SQL Server", "db.local:1433",
         "DRIVER={ODBC Driver 18 for SQL Server};SERVER=db.local,1433;DATABASE=empresa"},
        {"ODBC Driver 17 for SQL Server", "db.local",
         "DRIVER={ODBC Driver 17 for SQL Server};SERVER=db.local;DATABASE=empresa"},
        {"/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1", "10.1.2.3:14330",
         "DRIVER={/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.3.so.2.1};SERVER=10.1.2.3,14330;"
         "DATABASE=empresa"},
        // Not a port: the name is kept whole.
        {"FreeTDS", "db.local:abc", "DRIVER={FreeTDS};SERVER=db.local:abc;DATABASE=empresa"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.driver);
        EXPECT_EQ(
            CadenaOdbc::DeServidor(QString::fromUtf8(caso.driver), QString::fromUtf8(caso.servidor),
                                   QStringLiteral("empresa"))
                .toStdString(),
            caso.esperada);
    }
}

}  // namespace
