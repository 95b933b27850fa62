-- remitos-stock: the four tables of the commercial management database that the program
-- reads and writes, for MariaDB (10.11; InnoDB, utf8mb4).
--
-- Table names are spelled as in the other schemas. On Linux, with the default
-- lower_case_table_names=0, MariaDB keeps each table in a file named as written and table
-- names are case-sensitive: V_MV_STOCK and V_MV_Stock, V_MV_Cpte and v_mv_cpte are
-- different names, and a qualifier such as v_mv_cpte.* must be spelled as the table is.
-- The program's statements use several spellings (V_MV_Cpte and v_mv_cpte, V_MV_Stock and
-- V_MV_STOCK), so on such a server it has to use the catalog's spelling of each table.
-- Column names are case-insensitive on every platform.
--
-- Character set utf8mb4 with its default collation utf8mb4_general_ci: texts compare
-- without regard to letter case, accents and trailing spaces, so 'abc', 'ABC ' and 'ábc'
-- are one key.
--
-- FECHA is DATETIME(3): milliseconds, as SQL Server's datetime types keep them, so that a
-- date copied from a voucher to its movements and read back keeps its exact value; plain
-- DATETIME would silently drop the fraction. The server reads 'YYYY-MM-DD HH:MM:SS[.fff]'
-- literals: '01/03/2003' is no date here, a comparison with it only gives a warning (1292)
-- and every row compares greater; an INSERT of it is refused (strict mode).
-- STR_TO_DATE('01/03/2003', '%d/%m/%Y') reads it.
--
-- SECUENCIA is FLOAT, the 4-byte type that REAL is on the other servers (REAL here means
-- DOUBLE). Amounts are DECIMAL(18,4), as numeric(18,4) elsewhere. CHECK constraints are
-- enforced (MariaDB 10.2 and later).

-- Voucher headers.
CREATE TABLE V_MV_Cpte (
    TC              VARCHAR(4)    NOT NULL,
    IDCOMPROBANTE   VARCHAR(13)   NOT NULL,
    IdComplemento   INT           NOT NULL DEFAULT 0,
    FECHA           DATETIME(3)   NOT NULL,
    ANULADA         SMALLINT      NOT NULL DEFAULT 0 CHECK (ANULADA IN (0, 1)),
    Cuenta          VARCHAR(15),
    RazonSocial     VARCHAR(60),
    Total           DECIMAL(18,4) NOT NULL DEFAULT 0,
    Observaciones   VARCHAR(200),
    PRIMARY KEY (TC, IDCOMPROBANTE, IdComplemento)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Voucher line items. IdArticulo may be missing on a text-only line.
CREATE TABLE V_Mv_CpteInsumos (
    TC              VARCHAR(4)    NOT NULL,
    IdComprobante   VARCHAR(13)   NOT NULL,
    IdComplemento   INT           NOT NULL DEFAULT 0,
    Renglon         INT           NOT NULL,
    IdArticulo      VARCHAR(25),
    Descripcion     VARCHAR(100),
    IdUnidad        VARCHAR(4),
    Cantidad        DECIMAL(18,4),
    Costo           DECIMAL(18,4),
    Importe         DECIMAL(18,4),
    CLASEPRECIO     INT,
    PRIMARY KEY (TC, IdComprobante, IdComplemento, Renglon),
    INDEX IX_CpteInsumos_Comprobante (TC, IdComprobante)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stock movements: one row per article moved; outgoing quantities are negative.
CREATE TABLE V_MV_STOCK (
    TC              VARCHAR(4)    NOT NULL,
    IDCOMPROBANTE   VARCHAR(13)   NOT NULL,
    IDCOMPLEMENTO   INT           NOT NULL,
    SECUENCIA       FLOAT         NOT NULL,
    FECHA           DATETIME(3),
    IDARTICULO      VARCHAR(25)   NOT NULL,
    DESCRIPCION     VARCHAR(100),
    IDUNIDAD        VARCHAR(4),
    CANTIDAD        DECIMAL(18,4),
    COSTO           DECIMAL(18,4),
    PRECIOVENTA     DECIMAL(18,4),
    CLASEPRECIO     INT,
    IDDEPOSITO      VARCHAR(4),
    IDMOTIVOSTOCK   VARCHAR(4),
    CUENTAPROVEEDOR VARCHAR(15),
    PRIMARY KEY (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA),
    INDEX IX_Stock_Comprobante (IDCOMPLEMENTO, TC, IDCOMPROBANTE)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Configuration: one row per key. Clave is deliberately not unique: old installations
-- hold repeated keys and the program reads the first one.
CREATE TABLE TA_CONFIGURACION (
    Grupo           VARCHAR(20),
    Clave           VARCHAR(50)   NOT NULL,
    Valor           VARCHAR(255),
    INDEX IX_Configuracion_Clave (Clave)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
