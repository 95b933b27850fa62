-- comparar.sh --sin-indice on SQLite: V_Mv_CpteInsumos without its primary key and without
-- any index. SQLite cannot drop a primary key, so the table is rebuilt with the same columns
-- (names, declared types, NOT NULL and defaults of db/sqlite/schema.sql; comparar.sh checks
-- them against the original) and the same rowids, so that the rowid order, the order the
-- program reads line items in, stays the loading order. Dropping the table drops its indexes.
BEGIN;
CREATE TABLE V_Mv_CpteInsumos_sin_indice (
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
    CLASEPRECIO     INTEGER
);
INSERT INTO V_Mv_CpteInsumos_sin_indice (rowid, TC, IdComprobante, IdComplemento, Renglon,
                                         IdArticulo, Descripcion, IdUnidad, Cantidad, Costo,
                                         Importe, CLASEPRECIO)
SELECT rowid, TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Descripcion, IdUnidad,
       Cantidad, Costo, Importe, CLASEPRECIO
FROM V_Mv_CpteInsumos ORDER BY rowid;
DROP TABLE V_Mv_CpteInsumos;
ALTER TABLE V_Mv_CpteInsumos_sin_indice RENAME TO V_Mv_CpteInsumos;
COMMIT;
