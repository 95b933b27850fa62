-- V_MV_STOCK as text, one row a line, for comparing two databases with cmp. Numbers are
-- written with four decimals whatever their storage class (a REAL, or text that a column's
-- affinity kept), so 1, 1.0 and '1' read alike; NULL is the word NULL. The same layout as
-- exporta-postgres.sql, so that both backends' tables can be compared too.
SELECT TC, IDCOMPROBANTE,
       CASE WHEN IDCOMPLEMENTO IS NULL THEN 'NULL' ELSE printf('%d', IDCOMPLEMENTO) END,
       CASE WHEN SECUENCIA IS NULL THEN 'NULL' ELSE printf('%.4f', SECUENCIA) END,
       coalesce(FECHA, 'NULL'), coalesce(IDARTICULO, 'NULL'), coalesce(DESCRIPCION, 'NULL'),
       coalesce(IDUNIDAD, 'NULL'),
       CASE WHEN CANTIDAD IS NULL THEN 'NULL' ELSE printf('%.4f', CANTIDAD) END,
       CASE WHEN COSTO IS NULL THEN 'NULL' ELSE printf('%.4f', COSTO) END,
       CASE WHEN PRECIOVENTA IS NULL THEN 'NULL' ELSE printf('%.4f', PRECIOVENTA) END,
       CASE WHEN CLASEPRECIO IS NULL THEN 'NULL' ELSE printf('%d', CLASEPRECIO) END,
       coalesce(IDDEPOSITO, 'NULL'), coalesce(IDMOTIVOSTOCK, 'NULL'),
       coalesce(CUENTAPROVEEDOR, 'NULL')
FROM V_MV_STOCK
ORDER BY TC, IDCOMPROBANTE, IDCOMPLEMENTO, CAST(SECUENCIA AS REAL);
