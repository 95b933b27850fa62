-- remitos-stock: the four tables of the commercial management database that the program
-- reads and writes, for an SQLite file.
--
-- Every date column is TEXT COLLATE FECHA. Dates are stored as ISO text
-- 'YYYY-MM-DD HH:MM:SS'; the collation FECHA, which ClsDatos registers on its connection,
-- compares them as dates, also against 'dd/mm/yyyy' literals. The sqlite3 command-line tool
-- does not know that collation: create and query these files with `remitos-base`.
--
-- Table names are written as the program writes them; SQLite ignores their letter case, so
-- V_MV_Stock and V_MV_STOCK are one table.

-- Voucher headers.
CREATE TABLE V_MV_Cpte (
    TC              VARCHAR(4)    NOT NULL,
    IDCOMPROBANTE   VARCHAR(13)   NOT NULL,
    IdComplemento   INTEGER       NOT NULL DEFAULT 0,
    FECHA           TEXT COLLATE FECHA NOT NULL,
    ANULADA         INTEGER       NOT NULL DEFAULT 0 CHECK (ANULADA IN (0, 1)),
    Cuenta          VARCHAR(15),
    RazonSocial     VARCHAR(60),
    Total           REAL          NOT NULL DEFAULT 0,
    Observaciones   VARCHAR(200),
    PRIMARY KEY (TC, IDCOMPROBANTE, IdComplemento)
);

-- Voucher line items. IdArticulo may be missing on a text-only line.
CREATE TABLE V_Mv_CpteInsumos (
    TC              VARCHAR(4)    NOT NULL,
    IdComprobante   VARCHAR(13)   NOT NULL,
    IdComplemento   INTEGER       NOT NULL DEFAULT 0,
    Renglon         INTEGER       NOT NULL,
    IdArticulo      VARCHAR(25),
    Descripcion     VARCHAR(100),
    IdUnidad        VARCHAR(4),
    Cantidad        REAL,
    Costo           REAL,
    Importe         REAL,
    CLASEPRECIO     INTEGER,
    PRIMARY KEY (TC, IdComprobante, IdComplemento, Renglon)
);
CREATE INDEX IX_CpteInsumos_Comprobante ON V_Mv_CpteInsumos (TC, IdComprobante);

-- Stock movements: one row per article moved; outgoing quantities are negative.
CREATE TABLE V_MV_STOCK (
    TC              VARCHAR(4)    NOT NULL,
    IDCOMPROBANTE   VARCHAR(13)   NOT NULL,
    IDCOMPLEMENTO   INTEGER       NOT NULL,
    SECUENCIA       REAL          NOT NULL,
    FECHA           TEXT COLLATE FECHA,
    IDARTICULO      VARCHAR(25)   NOT NULL,
    DESCRIPCION     VARCHAR(100),
    IDUNIDAD        VARCHAR(4),
    CANTIDAD        REAL,
    COSTO           REAL,
    PRECIOVENTA     REAL,
    CLASEPRECIO     INTEGER,
    IDDEPOSITO      VARCHAR(4),
    IDMOTIVOSTOCK   VARCHAR(4),
    CUENTAPROVEEDOR VARCHAR(15),
    PRIMARY KEY (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA)
);
CREATE INDEX IX_Stock_Comprobante ON V_MV_STOCK (IDCOMPLEMENTO, TC, IDCOMPROBANTE);

-- Configuration: one row per key. Clave is deliberately not unique: old installations
-- hold repeated keys and the program reads the first one.
CREATE TABLE TA_CONFIGURACION (
    Grupo           VARCHAR(20),
    Clave           VARCHAR(50)   NOT NULL,
    Valor           VARCHAR(255)
);
CREATE INDEX IX_Configuracion_Clave ON TA_CONFIGURACION (Clave);
