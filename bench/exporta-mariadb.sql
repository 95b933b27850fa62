-- V_MV_STOCK as text, one row a line, in the layout of exporta-sqlite.sql and
-- exporta-postgres.sql: numbers with four decimals (SECUENCIA is a float), dates as
-- 'YYYY-MM-DD HH:MM:SS', NULL as the word NULL. Run with mariadb --batch --skip-column-names,
-- whose tab-separated rows escape a tab, a newline and a backslash as COPY's text format
-- does. Texts are sorted by their code points (utf8mb4_bin), as the other exports sort them,
-- not by the columns' case-insensitive collation.
SELECT TC, IDCOMPROBANTE, COALESCE(CAST(IDCOMPLEMENTO AS CHAR), 'NULL'),
       COALESCE(CAST(CAST(SECUENCIA AS DECIMAL(20,4)) AS CHAR), 'NULL'),
       COALESCE(DATE_FORMAT(FECHA, '%Y-%m-%d %H:%i:%s'), 'NULL'),
       COALESCE(IDARTICULO, 'NULL'), COALESCE(DESCRIPCION, 'NULL'), COALESCE(IDUNIDAD, 'NULL'),
       COALESCE(CAST(CANTIDAD AS CHAR), 'NULL'), COALESCE(CAST(COSTO AS CHAR), 'NULL'),
       COALESCE(CAST(PRECIOVENTA AS CHAR), 'NULL'), COALESCE(CAST(CLASEPRECIO AS CHAR), 'NULL'),
       COALESCE(IDDEPOSITO, 'NULL'), COALESCE(IDMOTIVOSTOCK, 'NULL'),
       COALESCE(CUENTAPROVEEDOR, 'NULL')
FROM V_MV_STOCK
ORDER BY TC COLLATE utf8mb4_bin, IDCOMPROBANTE COLLATE utf8mb4_bin, IDCOMPLEMENTO, SECUENCIA;
