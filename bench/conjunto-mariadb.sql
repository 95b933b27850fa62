-- The same movements as remitos-stock writes, in one statement: the program's own selection
-- of pending delivery notes (with the cut-off as MariaDB reads a date, '2003-03-01', and the
-- tables spelled as the catalog spells them), joined to their line items on TC and
-- IdComprobante only (as the program selects them), numbered 1, 2, 3 ... per voucher in the
-- order of the line items' primary key, (TC, IdComprobante, IdComplemento, Renglon), the
-- order the program reads a voucher's line items in on MariaDB. Without any key on the line
-- items (comparar.sh --sin-indice) the program reads them in the table's own order, which is
-- still that one: the table was rebuilt from its primary key's order.
INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, IDARTICULO, DESCRIPCION,
                        IDUNIDAD, CANTIDAD, COSTO, PRECIOVENTA, CLASEPRECIO, IDDEPOSITO,
                        IDMOTIVOSTOCK, CUENTAPROVEEDOR)
SELECT c.TC, c.IDCOMPROBANTE, c.IdComplemento,
       ROW_NUMBER() OVER (PARTITION BY c.TC, c.IDCOMPROBANTE, c.IdComplemento
                          ORDER BY i.IdComplemento, i.Renglon),
       c.FECHA, i.IdArticulo, i.Descripcion, i.IdUnidad, -i.Cantidad, i.Costo, i.Importe,
       i.CLASEPRECIO, '   1', '   1', c.Cuenta
FROM (SELECT V_MV_Cpte.*
      FROM V_MV_Cpte LEFT OUTER JOIN V_MV_STOCK
        ON V_MV_Cpte.IdComplemento = V_MV_STOCK.IdComplemento AND V_MV_Cpte.TC = V_MV_STOCK.TC
       AND V_MV_Cpte.IDCOMPROBANTE = V_MV_STOCK.IDCOMPROBANTE
      WHERE (V_MV_STOCK.TC IS NULL) AND V_MV_Cpte.TC = 'RM' AND (V_MV_Cpte.FECHA > '2003-03-01')
        AND (V_MV_Cpte.ANULADA = 0)) c
JOIN V_Mv_CpteInsumos i ON i.TC = c.TC AND i.IdComprobante = c.IDCOMPROBANTE;
