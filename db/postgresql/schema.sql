-- remitos-stock: the four tables of the commercial management database that the program
-- reads and writes, for PostgreSQL.
--
-- Names are unquoted, so PostgreSQL folds them to lower case and V_MV_Stock and V_MV_STOCK
-- are one table. The program writes its date cut-off as '01/03/2003' and lets the server read
-- it: the server (or the database) is expected to run with DateStyle 'ISO, DMY'.

-- Voucher headers.
CREATE TABLE V_MV_Cpte (
    TC              varchar(4)    NOT NULL,
    IDCOMPROBANTE   varchar(13)   NOT NULL,
    IdComplemento   integer       NOT NULL DEFAULT 0,
    FECHA           timestamp     NOT NULL,
    ANULADA         smallint      NOT NULL DEFAULT 0 CHECK (ANULADA IN (0, 1)),
    Cuenta          varchar(15),
    RazonSocial     varchar(60),
    Total           numeric(18,4) NOT NULL DEFAULT 0,
    Observaciones   varchar(200),
    PRIMARY KEY (TC, IDCOMPROBANTE, IdComplemento)
);

-- Voucher line items. IdArticulo may be missing on a text-only line.
CREATE TABLE V_Mv_CpteInsumos (
    TC              varchar(4)    NOT NULL,
    IdComprobante   varchar(13)   NOT NULL,
    IdComplemento   integer       NOT NULL DEFAULT 0,
    Renglon         integer       NOT NULL,
    IdArticulo      varchar(25),
    Descripcion     varchar(100),
    IdUnidad        varchar(4),
    Cantidad        numeric(18,4),
    Costo           numeric(18,4),
    Importe         numeric(18,4),
    CLASEPRECIO     integer,
    PRIMARY KEY (TC, IdComprobante, IdComplemento, Renglon)
);
CREATE INDEX IX_CpteInsumos_Comprobante ON V_Mv_CpteInsumos (TC, IdComprobante);

-- Stock movements: one row per article moved; outgoing quantities are negative.
CREATE TABLE V_MV_STOCK (
    TC              varchar(4)    NOT NULL,
    IDCOMPROBANTE   varchar(13)   NOT NULL,
    IDCOMPLEMENTO   integer       NOT NULL,
    SECUENCIA       real          NOT NULL,
    FECHA           timestamp,
    IDARTICULO      varchar(25)   NOT NULL,
    DESCRIPCION     varchar(100),
    IDUNIDAD        varchar(4),
    CANTIDAD        numeric(18,4),
    COSTO           numeric(18,4),
    PRECIOVENTA     numeric(18,4),
    CLASEPRECIO     integer,
    IDDEPOSITO      varchar(4),
    IDMOTIVOSTOCK   varchar(4),
    CUENTAPROVEEDOR varchar(15),
    PRIMARY KEY (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA)
);
CREATE INDEX IX_Stock_Comprobante ON V_MV_STOCK (IDCOMPLEMENTO, TC, IDCOMPROBANTE);

-- Configuration: one row per key. Clave is deliberately not unique: old installations
-- hold repeated keys and the program reads the first one.
CREATE TABLE TA_CONFIGURACION (
    Grupo           varchar(20),
    Clave           varchar(50)   NOT NULL,
    Valor           varchar(255)
);
CREATE INDEX IX_Configuracion_Clave ON TA_CONFIGURACION (Clave);
