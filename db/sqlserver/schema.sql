-- remitos-stock: the four tables of the commercial management database that the program
-- reads and writes, for SQL Server. Plain T-SQL statements ended by ';' (no GO separators),
-- in the dbo schema of the current database.
--
-- Table and column names are spelled as in the other schemas. Whether names and keys are
-- case-sensitive depends on the database's collation. The usual default collations
-- (SQL_Latin1_General_CP1_CI_AS, Modern_Spanish_CI_AS) are case-insensitive: V_MV_STOCK and
-- V_MV_Stock, v_mv_cpte and V_MV_Cpte name one table, and 'abc' and 'ABC' are one key.
-- Trailing spaces are ignored when texts are compared.
--
-- Texts are NVARCHAR, so that any character is kept whatever the code page of the collation.
-- FECHA is DATETIME2(3): milliseconds kept exactly (DATETIME rounds them to 1/300 s), and a
-- 'YYYY-MM-DD hh:mm:ss[.fff]' literal is read the same way whatever the session's language
-- or SET DATEFORMAT, which is not so for DATETIME. A 'dd/mm/yyyy' literal such as the
-- program's '01/03/2003' is read by the session's DATEFORMAT (dmy for a Spanish login,
-- mdy for us_english). SECUENCIA is REAL (4 bytes), amounts DECIMAL(18,4).
--
-- Constraints carry names, so that a later script can change them by name.

-- Voucher headers.
CREATE TABLE dbo.V_MV_Cpte (
    TC              NVARCHAR(4)    NOT NULL,
    IDCOMPROBANTE   NVARCHAR(13)   NOT NULL,
    IdComplemento   INT            NOT NULL CONSTRAINT DF_V_MV_Cpte_IdComplemento DEFAULT 0,
    FECHA           DATETIME2(3)   NOT NULL,
    ANULADA         SMALLINT       NOT NULL CONSTRAINT DF_V_MV_Cpte_ANULADA DEFAULT 0
                                   CONSTRAINT CK_V_MV_Cpte_ANULADA CHECK (ANULADA IN (0, 1)),
    Cuenta          NVARCHAR(15)   NULL,
    RazonSocial     NVARCHAR(60)   NULL,
    Total           DECIMAL(18,4)  NOT NULL CONSTRAINT DF_V_MV_Cpte_Total DEFAULT 0,
    Observaciones   NVARCHAR(200)  NULL,
    CONSTRAINT PK_V_MV_Cpte PRIMARY KEY (TC, IDCOMPROBANTE, IdComplemento)
);

-- Voucher line items. IdArticulo may be missing on a text-only line.
CREATE TABLE dbo.V_Mv_CpteInsumos (
    TC              NVARCHAR(4)    NOT NULL,
    IdComprobante   NVARCHAR(13)   NOT NULL,
    IdComplemento   INT            NOT NULL CONSTRAINT DF_V_Mv_CpteInsumos_IdComplemento DEFAULT 0,
    Renglon         INT            NOT NULL,
    IdArticulo      NVARCHAR(25)   NULL,
    Descripcion     NVARCHAR(100)  NULL,
    IdUnidad        NVARCHAR(4)    NULL,
    Cantidad        DECIMAL(18,4)  NULL,
    Costo           DECIMAL(18,4)  NULL,
    Importe         DECIMAL(18,4)  NULL,
    CLASEPRECIO     INT            NULL,
    CONSTRAINT PK_V_Mv_CpteInsumos PRIMARY KEY (TC, IdComprobante, IdComplemento, Renglon)
);
CREATE INDEX IX_CpteInsumos_Comprobante ON dbo.V_Mv_CpteInsumos (TC, IdComprobante);

-- Stock movements: one row per article moved; outgoing quantities are negative.
CREATE TABLE dbo.V_MV_STOCK (
    TC              NVARCHAR(4)    NOT NULL,
    IDCOMPROBANTE   NVARCHAR(13)   NOT NULL,
    IDCOMPLEMENTO   INT            NOT NULL,
    SECUENCIA       REAL           NOT NULL,
    FECHA           DATETIME2(3)   NULL,
    IDARTICULO      NVARCHAR(25)   NOT NULL,
    DESCRIPCION     NVARCHAR(100)  NULL,
    IDUNIDAD        NVARCHAR(4)    NULL,
    CANTIDAD        DECIMAL(18,4)  NULL,
    COSTO           DECIMAL(18,4)  NULL,
    PRECIOVENTA     DECIMAL(18,4)  NULL,
    CLASEPRECIO     INT            NULL,
    IDDEPOSITO      NVARCHAR(4)    NULL,
    IDMOTIVOSTOCK   NVARCHAR(4)    NULL,
    CUENTAPROVEEDOR NVARCHAR(15)   NULL,
    CONSTRAINT PK_V_MV_STOCK PRIMARY KEY (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA)
);
CREATE INDEX IX_Stock_Comprobante ON dbo.V_MV_STOCK (IDCOMPLEMENTO, TC, IDCOMPROBANTE);

-- Configuration: one row per key. Clave is deliberately not unique: old installations
-- hold repeated keys and the program reads the first one.
CREATE TABLE dbo.TA_CONFIGURACION (
    Grupo           NVARCHAR(20)   NULL,
    Clave           NVARCHAR(50)   NOT NULL,
    Valor           NVARCHAR(255)  NULL
);
CREATE INDEX IX_Configuracion_Clave ON dbo.TA_CONFIGURACION (Clave);
