-- V_MV_STOCK as text, one row a line, in the layout of exporta-sqlite.sql: numbers with four
-- decimals (SECUENCIA is a real), dates as 'YYYY-MM-DD HH:MM:SS', NULL as the word NULL.
COPY (
  SELECT TC, IDCOMPROBANTE, coalesce(IDCOMPLEMENTO::text, 'NULL'),
         coalesce(to_char(SECUENCIA::numeric, 'FM999999999990.0000'), 'NULL'),
         coalesce(to_char(FECHA, 'YYYY-MM-DD HH24:MI:SS'), 'NULL'),
         coalesce(IDARTICULO, 'NULL'), coalesce(DESCRIPCION, 'NULL'), coalesce(IDUNIDAD, 'NULL'),
         coalesce(CANTIDAD::numeric(18,4)::text, 'NULL'), coalesce(COSTO::numeric(18,4)::text, 'NULL'),
         coalesce(PRECIOVENTA::numeric(18,4)::text, 'NULL'), coalesce(CLASEPRECIO::text, 'NULL'),
         coalesce(IDDEPOSITO, 'NULL'), coalesce(IDMOTIVOSTOCK, 'NULL'),
         coalesce(CUENTAPROVEEDOR, 'NULL')
  FROM V_MV_STOCK
  ORDER BY TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA
) TO STDOUT;
